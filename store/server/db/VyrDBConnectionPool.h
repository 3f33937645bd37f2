#pragma once

// The database modules of the server, all of one kind and reaching one database, and the choice
// of a module for each new command.
//
// A terminal's commands keep one order, as on one module: while any of them is queued or running
// on a module, the next one goes there too (refused while that module is not connected, as one
// module that is down refuses); a terminal with nothing under way goes to the connected module
// its key ranks first (rendezvous hashing: a module that goes or comes back moves only the
// terminals it ranks first). A command that concerns no terminal goes to the connected module
// with the least work queued.
//
// What becomes of a module's queue and of the terminals given to it, by the module's state:
//
//   state        | its queue                              | its terminals
//   -------------+----------------------------------------+--------------------------------------
//   connecting   | waits (new commands go elsewhere)      | none new; those under way refused
//   connected    | run in order                           | kept while their commands are there
//   lost         | answered as failures at once, data     | let go: their next commands go to a
//   (ModuleLost) | requests too; what the worker runs is  | connected module; nothing of theirs
//                | answered at the end of that run        | runs here any more
//   handed over  | given to its successor, ahead of the   | follow it to the successor; refused
//   (Replace)    | successor's own; none: failures        | while there is none
//
// A terminal's entry belongs to its module's generation (TVyrDBConnection::Generation): a claim
// released after its terminal was let go leaves the terminal's new entry alone.
//
// Modules made again (Replace) hand their work to their successors, and the pool keeps them until
// no one else holds them: FreeRetired frees them on a thread that holds no lock of the server's,
// so no caller that holds a client's lock ever frees a module.
//
// Thread: any thread may call any member. Locks, each taken before the ones after it: mutex_
// (the module lists), work_ (the terminals under way and their entries), then a module's own.
// Modules are answered, handed over and freed outside both.

#include <cstddef>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/Mutex.h"
#include "store/server/db/VyrDBConnectionDataModule.h"

class TVyrDBConnectionPool {
 public:
  TVyrDBConnectionPool() = default;
  // FreeAll.
  ~TVyrDBConnectionPool();
  TVyrDBConnectionPool(const TVyrDBConnectionPool&) = delete;
  TVyrDBConnectionPool& operator=(const TVyrDBConnectionPool&) = delete;

  // The modules made (again): `modules` take the places of the ones there, each old module
  // handing its work to the new one at its place (none past the end: its work is answered as
  // failures). A module's index is its number in trace lines ("Using DB " + index).
  // REQUIRES: `modules` have had no command yet.
  void Replace(std::vector<std::shared_ptr<TVyrDBConnection>> modules);
  size_t Count() const;
  // The module at `index`, or nullptr.
  std::shared_ptr<TVyrDBConnection> Module(int index) const;
  // The modules, in order, as they are now.
  std::vector<std::shared_ptr<TVyrDBConnection>> Modules() const;

  // The first connected module with an empty queue, else the connected module with the fewest
  // commands queued (the later of equals); -1 when none is connected.
  int PickConnection() const;

  // A module chosen for a command, and the claim the command holds while it lives.
  struct TPick {
    std::shared_ptr<TVyrDBConnection> Module;  // nullptr: no module takes it now
    int Index = -1;
    std::unique_ptr<TDBCmdClaim> Claim;  // for the command of a terminal; nullptr otherwise
    std::optional<uint64_t> Generation;  // ... and the module's generation it was picked in

    // Queues `cmd` on the module, holding the claim; false when there is no module or it refused
    // the command (a module that lost its connection since the pick refuses a terminal's).
    bool Queue(std::unique_ptr<TDBCmd> cmd);
  };
  // The module for a command of the terminal `terminal` (see above; empty: no terminal, the
  // least work). REQUIRES: the claim goes into the command queued on the module, so that the
  // terminal counts it until it has been answered.
  TPick Pick(std::string_view terminal);

  // The module at `index` lost its connection (the monitor found it down): what is queued on it
  // is answered as failures at once, data requests too, and its terminals are let go, so that
  // their next commands go to a connected module (TVyrDBConnection::ConnectionLost). Nothing of
  // a terminal let go runs on the module afterwards: a command picked for it before is refused
  // there. Nothing changes for a module that is connected, goes, or waits for its predecessor's
  // work. From a thread that holds no lock an answer takes.
  void ModuleLost(int index);

  bool AnyConnected() const;
  // Disconnect(forced) on every module, first to last.
  void DisconnectAll(bool forced);
  // Empties the lists, the modules let go included; each module is freed, its worker stopped and
  // what it still holds answered as failures, once its last holder lets go. Never from a thread
  // that holds a lock an answer takes.
  void FreeAll();
  // Frees the modules let go that have handed their work over and that no one else holds. From a
  // thread that holds no lock an answer takes (the monitor's).
  void FreeRetired();

 private:
  class TTerminalClaim;
  // A terminal's commands queued or running, and on which module; guarded by work_. A terminal
  // let go gets a new entry, and the claims of its earlier commands count down the old one.
  struct TTerminalWork {
    int Slot = -1;            // the module's index; -1 after its module went without a successor
    uint64_t Generation = 0;  // the module's when the terminal was given to it
    size_t Commands = 0;
  };

  int PickConnectionLocked() const;
  // The connected module `terminal` ranks first; -1 when none is connected.
  int RankFirst(std::string_view terminal) const;
  // Whether the terminal of `work` was let go: its module lost its connection since.
  bool LetGo(const TTerminalWork& work) const REQUIRES(work_);
  void Release(const std::string& terminal, const std::shared_ptr<TTerminalWork>& work);

  // Before the modules: their commands' claims reach it as they go.
  TMutex work_;
  std::unordered_map<std::string, std::shared_ptr<TTerminalWork>> terminals_ GUARDED_BY(work_);
  mutable std::shared_mutex mutex_;
  std::vector<std::shared_ptr<TVyrDBConnection>> modules_;
  std::vector<std::shared_ptr<TVyrDBConnection>> retired_;  // let go, not freed yet
};
