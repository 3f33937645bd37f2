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
// Modules made again (Replace) wait, pending, until each has connected, the modules in place
// serving on meanwhile; then they take their places and the old ones hand their work to them.
// The pool keeps the old modules until no one else holds them: FreeRetired frees them on a thread
// that holds no lock of the server's, so no caller that holds a client's lock ever frees a module.
//
// A module's states, and what becomes of its queue and of its terminals' commands in each:
//
//   state        how it comes to be          its queue                 its terminals' commands
//   pending      made again (Replace) while  none: Pick never finds    none
//                modules are in place        it; the monitor connects
//                                            it
//   connecting   in place, not connected     none new: Pick finds a    none new; none under way
//                yet (the start, or after    connected module          (let go when it was lost)
//                it was lost)
//   connected    in place, connected         run by its worker, in     follow it while any is
//                                            order                     under way there
//   lost         the monitor finds it down   answered as failures at   let go: their next go to a
//                (ModuleLost)                once, data requests too;  connected module; nothing
//                                            what its worker runs, at  of theirs runs here again
//                                            the end of that run
//   superseded   a later Replace while       none; freed once idle     none
//                pending
//   handed over  its successor placed        its run ends here; the    under way: follow its work
//                                            rest, and what reaches    to the successor at its
//                                            it later, run on the      place, refused without one
//                                            successor (failures
//                                            without one)
//   stopping     Stop: the server ends       not run: answered as      refused (Pick finds no
//                                            failures by its worker    connected module)
//                                            (a handed-over one's by
//                                            its successor); a
//                                            console's query that runs
//                                            cancelled, those queued
//                                            failed once it ended
//
// A terminal's entry belongs to its module's generation (TVyrDBConnection::Generation): a claim
// released after its terminal was let go leaves the terminal's new entry alone.
//
// Thread: any thread may call any member. Locks, each taken before the ones after it: mutex_
// (the module lists and the stop), work_ (the terminals under way and their entries), then a
// module's own. Modules are answered, handed over, stopped and freed outside both.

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

  // The modules made (again). Where none is in place they take their places at once; otherwise
  // they wait, pending, until each has connected (PlacePending), and a later Replace supersedes
  // them. Placed, each takes the place of the old module of its index, which hands its work to it
  // (none past the end: its work is answered as failures). A module's index is its number in
  // trace lines ("Using DB " + index). After Stop they are stopped and never placed.
  // REQUIRES: `modules` have had no command yet.
  void Replace(std::vector<std::shared_ptr<TVyrDBConnection>> modules);
  // The pending modules take their places when each is connected (or none is in place); true when
  // they did.
  bool PlacePending();
  // The modules waiting to take their places (for the monitor to connect); empty when none wait.
  std::vector<std::shared_ptr<TVyrDBConnection>> Pending() const;
  bool HasPending() const;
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
  // The server stops: no module runs a command or connects from now on. Every module, in place,
  // handed over, superseded or pending, is stopped (TVyrDBConnection::Stop: its statement and its
  // console's query cancelled) before any is waited for; then each is disconnected, its worker's
  // run ended, and its console worker ended. What they hold is answered as failures. Idempotent;
  // never from a thread that holds a lock an answer takes, nor from a module's worker.
  void Stop();
  bool Stopped() const;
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
  // With mutex_ held: the pending modules placed, when they may be; the old modules, which are
  // to hand their work over to the new, go to `old`, the new to `placed`.
  bool PlaceLocked(std::vector<std::shared_ptr<TVyrDBConnection>>& old,
                   std::vector<std::shared_ptr<TVyrDBConnection>>& placed);
  // The old modules hand their work to the new ones at their places.
  static void HandOver(const std::vector<std::shared_ptr<TVyrDBConnection>>& old,
                       const std::vector<std::shared_ptr<TVyrDBConnection>>& placed);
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
  // Made again, not placed yet (an empty set: no module at all once placed).
  std::optional<std::vector<std::shared_ptr<TVyrDBConnection>>> pending_;
  bool stopped_ = false;
};
