#pragma once

// The database module base: one database connection, a queue of commands and a worker thread
// that runs them. Store-client messages (Kind 0) are prepared and dispatched by message type to
// one of the eleven storage operations; data requests (Kind 1) go to DoVyrClientDataRequest.
// The concrete modules (SQL Server, Access) implement the operations and the connection.
//
// Every command a module takes gets exactly one answer: a store-client message one
// OnDatabaseMsgResponse, a failed or raising operation included (Success false, RetCode 1, Ident
// -1), a data request one OnDatabaseRequestResponse. A command the queue refuses is reported to
// the caller by the queueing call's result. A module that goes hands what it still holds to its
// successor (HandOver), or answers it as failures; a module stopped (Stop) runs nothing more and
// answers what it holds as failures; its destruction answers what it still holds as failures. A
// module that lost its connection answers what is queued on it as failures (ConnectionLost). The
// answers of one module keep the order its commands were queued in, failures included
// (ConnectionLost, a run that raises).
//
// A module that batches (EnableBatching) runs the store commands waiting in the queue, up to its
// limit, in one database transaction: each command's operation in a savepoint of its own, rolled
// back alone when it raises or answers Success false, and every answer of the batch given only
// after the commit that holds it (all of them failures when that commit fails). A batch that
// cannot begin ends its run: the command that began it is answered as a failure, and the next
// run begins a batch anew. Whatever escapes a run rolls its batch back and answers the run's
// commands that are not stored as failures. A module whose
// batches go without savepoints ends a batch at its first failed command instead, rolls it back
// and runs its commands again one a transaction. A data request never joins a batch: the batch
// before it is committed first. Without batching each operation keeps its own transaction
// (TVyrDBCommandTransaction serves both cases).
//
// A management console's query text (a data request whose name is the query) waits in a queue of
// its own and runs on a worker of its own, without the module's connection: a runaway query never
// holds the stores. The stop cancels the query that runs (it is answered kConsoleQueryCancelled)
// and answers those that wait as failures, never running them.
//
// Thread: created on the server core's thread, destroyed on a thread that holds no lock an answer
// needs (the pool frees the modules it let go on its monitor). HandleVyrClientMsg,
// HandleVyrClientRequest, QueueCount, IsConnected, Connect, Disconnect and HandOver may be
// called from any thread; commands and operations run on the worker, console queries on the
// console worker. connection_ keeps the worker's commands and Connect/Disconnect apart, so a
// connection is never used by two threads at once; nothing is called out while it is held: the
// worker gives the answers of what it ran (their rows fetched whole) once it has let it go, in
// the order the commands ran.
//
// Locks, each taken before the ones after it, never the other way: a predecessor's handover_,
// this module's handover_, connection_, drained_, the console query's stop (ConsoleStop(), whose
// cancel takes the console connection's cancel state), the ODBC connection's own (its cancel
// state, which CancelStatements takes); the queues' own locks last. handover_ guards the
// hand-over state and the stop; an answer is never given while any of them is held.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Mutex.h"
#include "common/StopSignal.h"
#include "common/ThreadQueue.h"
#include "common/TraceText.h"
#include "common/qeThread.h"
#include "platform/odbc/DataSet.h"
#include "platform/odbc/Statement.h"
#include "store/server/db/VyrDBCommon.h"

class TVyrCLTSRVMsg;

// The data sets callers ask for by name (TableOrStoredProc of a data request).
inline constexpr const char* StpGenSelClientSoftwareStatus = "StpGenSelClientSoftwareStatus";
inline constexpr const char* StpGenSelTerminalsCurrentVersion = "StpGenSelTerminalsCurrentVersion";
inline constexpr const char* StpGenUpdTerminalIDs = "StpGenUpdTerminalIDs";
inline constexpr const char* StpGenUpdSoftwareDownloadUpdate = "StpGenUpdSoftwareDownloadUpdate";
inline constexpr const char* StpGenUpdCurrentSoftwareDownloadUpdate =
    "StpGenUpdCurrentSoftwareDownloadUpdate";
inline constexpr const char* StpGenUpdAllNotCurrentlyOnline = "StpGenUpdAllNotCurrentlyOnline";
inline constexpr const char* StpGenUpdCurrentlyOnline = "StpGenUpdCurrentlyOnline";
inline constexpr const char* StpSRVDelUndefinedTerminalsByIpAddress =
    "StpSRVDelUndefinedTerminalsByIpAddress";
inline constexpr const char* StpSRVDelUndefinedTerminalsByVyrClientName =
    "StpSRVDelUndefinedTerminalsByVyrClientName";
inline constexpr const char* StpUTDSelONAutoConfigDetails = "StpUTDSelONAutoConfigDetails";
inline constexpr const char* StpRCTSelANTerminalPinpad = "StpRCTSelANTerminalPinpad";
inline constexpr const char* StpGenUpdPinpadCurrentlyOnline = "StpGenUpdPinpadCurrentlyOnline";

class TVyrDBConnection {
 public:
  using TDatabaseMsgResponseEvent =
      std::function<void(const std::string& id, TDBRequestSource source, const TDBResult& result)>;
  using TDatabaseRequestResponseEvent =
      std::function<void(const std::string& id, TDBRequestSource source, const TDBResult& result,
                         platform::odbc::DataSet* dataset)>;

  // Starts the worker; it waits for commands.
  TVyrDBConnection();
  // Disconnects (forced), stops the workers and answers what is still queued as failures.
  // REQUIRES: a subclass has called Shutdown() in its own destructor, since the worker calls the
  // subclass's operations.
  virtual ~TVyrDBConnection();
  TVyrDBConnection(const TVyrDBConnection&) = delete;
  TVyrDBConnection& operator=(const TVyrDBConnection&) = delete;

  // Queue a copy of `msg` / a data request taking `params` over. False, with the line "DBCmd
  // Queue full. Dropping DB msg. ..." traced, when more than QueueCapacityLimit commands are
  // queued already: the command is dropped and the caller answers for it. A console's query text
  // (queryNameIsQueryString) goes to the console worker, of which at most
  // kConsoleQueryQueueLimit wait.
  bool HandleVyrClientMsg(const std::string& clientID, TDBRequestSource source,
                          const TVyrCLTSRVMsg& msg);
  bool HandleVyrClientRequest(const std::string& clientID, TDBRequestSource source,
                              std::string tableOrStoredProc, TDBCmdParamList params,
                              bool expectResultSet, bool queryNameIsQueryString = false);
  // The same for a command its caller has made, of either kind.
  bool HandleVyrClientRequest(std::unique_ptr<TDBCmd> cmd);
  virtual size_t QueueCount() const { return DBCmdQueue.Count(); }
  static constexpr size_t kConsoleQueryQueueLimit = 16;
  // The module lost its connection (TVyrDBConnectionPool::ModuleLost): every command queued now,
  // data requests too, is answered as a failure (Success false, RetCode 1, Ident -1), with the
  // level-1 line "Database not connected. Dropping DB msg. ClientID:[...];" (" Dropping DB
  // request." for a data request), and dropped; a console's query, which needs no connection of
  // the module's, stays. The generation moves on, so a command picked for the module before
  // (TDBCmd::Generation) is refused from now on. Run after the reconnection, a command would
  // answer a connection that went meanwhile, or hold its terminal to this module. While the
  // worker runs commands (queued before these), they are answered at the run's end, after its
  // own. False, with nothing done, while the module goes (it hands its work to its successor) or
  // waits for its predecessor's work. Never waits; any thread that holds no lock an answer takes.
  bool ConnectionLost();
  // How many times ConnectionLost took the module's work; any thread.
  uint64_t Generation() const { return generation_.load(); }

  // The module goes (the pool made its successor). The commands it runs now finish here and are
  // answered; every command still queued, and every one queued here later, goes to `successor`,
  // ahead of the successor's own, which waits for them (HoldForPredecessor): the commands of one
  // terminal keep the order they came in. Without a successor they are answered as failures
  // (later ones refused). Never waits; any thread that holds no lock an answer takes. Once.
  void HandOver(std::shared_ptr<TVyrDBConnection> successor);
  // HandOver has given the work away: the module runs nothing more.
  bool HandedOver() const;

  // The server stops. From now on the module runs no command and connects no more; the statement
  // under way is cancelled (CancelStatements), its transaction rolled back, and what is queued, or
  // handed to it later, is answered as failures ("Database module stopped.") by the worker, not
  // run (a module that goes hands it to its successor, which answers it). A console's query that
  // runs is cancelled too (ConsoleStop()); the ones queued are answered by EndConsoleQueries, or
  // at the module's destruction. Never waits; any thread. Idempotent.
  void Stop();
  bool Stopped() const { return stopped_; }
  // After Stop: waits for the console worker to end (the query it runs is cancelled, and answered
  // kConsoleQueryCancelled), then answers the console queries still queued as failures
  // ("Database module stopped."), none of them run. The consoles that asked are answered while
  // their connections still stand. Any thread but the console worker's.
  void EndConsoleQueries();
  // Until a predecessor's HandOver reaches it, the worker runs none of the commands queued here.
  // Called before commands arrive.
  void HoldForPredecessor();

  // The storage operations, on the worker. The base class raises "TVyrDBConnection.<name> is a
  // virtual function" for the first eleven.
  virtual TDBResult InsertTransaction(TVyrCLTSRVMsg& msg);
  virtual TDBResult InsertException(TVyrCLTSRVMsg& msg);
  virtual TDBResult UpdateConnectDetails(TVyrCLTSRVMsg& msg, bool currentlyOnline);
  virtual TDBResult UpdatePellixCLTStats(TVyrCLTSRVMsg& msg);
  virtual TDBResult UpdateVyrCLTStats(TVyrCLTSRVMsg& msg);
  virtual TDBResult UpdateDEZStats(TVyrCLTSRVMsg& msg);
  virtual TDBResult InsertPellixSRVLink(TVyrCLTSRVMsg& msg);
  virtual TDBResult InsertPellixSRVRoute(TVyrCLTSRVMsg& msg);
  virtual TDBResult InsertPellixSRVLine(TVyrCLTSRVMsg& msg);
  virtual TDBResult InsertPellixSRVClient(TVyrCLTSRVMsg& msg);
  virtual TDBResult InsertPellixSRVStats(TVyrCLTSRVMsg& msg);
  // Answers through RequestResponder() once; the base class does nothing.
  virtual TDBResult DoVyrClientDataRequest(TDBCmd& cmd);
  // A console's query text, on the console worker, answered through OnDatabaseRequestResponse
  // itself. It must not use the module's connection, which the worker holds; its waits end at the
  // stop (ConsoleStop()). The base class raises "TVyrDBConnection.DoConsoleQuery is a virtual
  // function" (answered Success false).
  virtual TDBResult DoConsoleQuery(TDBCmd& cmd);

  // Connects (DoConnect), letting its error through to the caller, and wakes the worker for the
  // commands queued meanwhile; a module stopped stays as it is. Any thread.
  void Connect();
  // Forced: at once, the commands that run or start meanwhile cancelled (failed). Not forced:
  // first waits, up to 60 s, for the worker to empty the queue while the module is connected and
  // not stopped. Any thread.
  void Disconnect(bool forced);
  virtual void UpdateToCurrentVersion() {}
  // Any thread, without waiting for a command that runs.
  virtual bool IsConnected() const { return false; }

  // Set by the server before commands arrive; called on the worker (a console query's on the
  // console worker, failures of commands that could not run on the thread that let them go),
  // with no lock of the module held. A data request's rows live for the call only: the handler
  // may take them (move them out).
  TDatabaseMsgResponseEvent OnDatabaseMsgResponse;
  TDatabaseRequestResponseEvent OnDatabaseRequestResponse;

  std::atomic<bool> ConnectNotified{true};
  bool IsAccessModule = false;
  bool MaintainLaneTable = false;
  bool TolmaricMode = false;
  bool AccessAllowTxnsFromUnknownClients = false;
  bool AccessAddTrack2ForOfflineTxns = false;
  // The capacity the queue shrinks to when it runs empty, and the drop limit.
  std::atomic<int32_t> QueueCapacity{64};
  std::atomic<int32_t> QueueCapacityLimit{2147483647};
  TVyrDBConnectionDetails ConnectionDetails;

 protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect(bool /*forced*/) {}
  // Cancels the statement the worker runs and fails those it starts until the next DoConnect.
  // Any thread, without the connection.
  virtual void CancelStatements() {}
  // The class name trace lines carry as their sender.
  virtual const char* SenderName() const { return "TVyrDBConnection"; }
  // Given by Stop: what a console's query waits for ends, and the statement it runs is cancelled
  // (through the cancel it runs under).
  TStopSignal& ConsoleStop() { return consoleStop_; }
  // Disconnects (forced, traced as Disconnect(true) is), stops the workers and answers what is
  // still queued as failures; the rest of the module stays. Idempotent: only the first call
  // disconnects.
  void Shutdown();
  // What DoVyrClientDataRequest answers through, on the worker: the answer is given, with its
  // rows (taken over from the data set handed in), once the worker has let the connection go.
  const TDatabaseRequestResponseEvent& RequestResponder() const { return deferredResponse_; }
  // Every parameter of a prepared statement NULL before an operation fills it; a failure is
  // traced ("Error occurred clearing param values"), never passed on.
  void ClearParamValues(platform::odbc::Statement& statement) const;
  // Runs `work` holding the connection, so neither the worker nor the monitor uses it meanwhile:
  // for work outside the command queue, such as UpdateToCurrentVersion.
  template <typename Work>
  void WithConnection(Work&& work) {
    std::lock_guard lock(connection_);
    work();
  }
  // As WithConnection, but only when nobody holds the connection now: false, with `work` not run,
  // otherwise. Never waits, so a thread that Disconnect joins may call it.
  template <typename Work>
  bool TryWithConnection(Work&& work) {
    std::unique_lock lock(connection_, std::try_to_lock);
    if (!lock) return false;
    work();
    return true;
  }

  // How a batch keeps a failed command from the others.
  enum class TBatchIsolation : uint8_t {
    // Each command in a savepoint of its own, rolled back alone.
    Savepoints,
    // None while all goes well, for a database where a savepoint costs a round trip: a failed
    // command ends its batch, which is rolled back, and its commands (the failed one too) run
    // their operations again, one a transaction, on their messages as the first run left them.
    // An operation must then do the same when run again on the message it prepared. A failed
    // commit is never followed by a second run: it may have stored the batch after all.
    RunAgainAlone,
  };
  // Opts in to batching: up to `limit` queued store commands per transaction on `db`, through
  // the hooks below. Called once, from the subclass's constructor. REQUIRES: `db` outlives the
  // worker; every operation opens its transaction through TVyrDBCommandTransaction.
  void EnableBatching(platform::odbc::Connection& db, size_t limit,
                      TBatchIsolation isolation = TBatchIsolation::Savepoints);
  // The batch hooks, on the worker holding the connection; each raises on a database error. The
  // defaults run the standard SQL on the connection given to EnableBatching; a database with
  // another syntax overrides them. The savepoint hooks serve TBatchIsolation::Savepoints alone.
  virtual void BeginBatch();
  virtual void Savepoint();
  virtual void ReleaseSavepoint();
  virtual void RollbackToSavepoint();
  virtual void CommitBatch();
  virtual void RollbackBatch();

 private:
  using TOperation = TDBResult (*)(TVyrDBConnection&, TVyrCLTSRVMsg&);
  using TCommands = std::vector<std::unique_ptr<TDBCmd>>;
  // A store command run, waiting for the end of its batch to be answered.
  struct TRunCommand {
    std::unique_ptr<TDBCmd> Cmd;
    TDBResult Result;
    int64_t Start = 0;
    bool Ran = false;                // Result is made (a failed batch may still fail it)
    bool Stored = false;             // its operation ran in the batch's transaction
    TOperation Operation = nullptr;  // the one it ran, for a second run
  };
  // An answer made while the worker held the connection, given once it let it go.
  struct TAnswer {
    std::string ClientID;
    TDBRequestSource Source = TDBRequestSource::Server;
    TDBResult Result;
    bool Request = false;  // OnDatabaseRequestResponse; else OnDatabaseMsgResponse
    std::optional<platform::odbc::DataSet> Rows;
  };
  // How a run of the worker ended.
  enum class TRunEnd : uint8_t {
    Next,       // the queue may hold more for this cycle
    NextCycle,  // a malformed command: what follows it comes in the next cycle
    Stop,       // no one takes the answers
  };

  void ThreadExecute();
  void ExecuteDBCommands();
  // One run: a batch of store commands, or a data request after the batch before it, holding the
  // connection. Its answers wait in answers_.
  TRunEnd RunCommands();
  // What escaped a run (`error`, or nullptr for what is no std::exception): the open batch rolled
  // back, and each command of `batch` and `request` (the data request under way; the answers from
  // `requestAnswers` on are its own, none when it had not begun) answered: as a failure when it
  // was under way or its work is rolled back.
  void AbandonRun(std::vector<TRunCommand>& batch, std::unique_ptr<TDBCmd> request,
                  std::optional<size_t> requestAnswers, const std::exception* error);
  // Runs one store-client message command; false ends the cycle.
  bool ExecuteStoreMsg(TRunCommand& run);
  // The operation, in a savepoint of the batch when the module batches; a raising operation
  // answers Success false, RetCode 1, Ident -1.
  TDBResult RunOperation(TOperation operation, TVyrCLTSRVMsg& msg, bool& stored);
  // Commits (or, after a failure, rolls back) the open batch, then makes its commands' answers in
  // order.
  void CompleteBatch(std::vector<TRunCommand>& batch);
  // The answer of `run` made, to be given once the connection is let go; its command kept till
  // then.
  void AnswerRun(TRunCommand& run);
  // Runs the stored commands of a batch rolled back again, each in a transaction of its own.
  void RunAgainAlone(std::vector<TRunCommand>& batch);
  // A data request or a console query, answered through `respond`; one that raises is answered
  // Success false.
  void ExecuteDataRequest(TDBCmd& cmd, TDBResult& result,
                          const TDatabaseRequestResponseEvent& respond);
  void ExecuteConsoleQueries();
  void Trace(std::string_view routine, int level, const TTraceText& text) const;
  // OnDatabaseMsgResponse with its lines.
  void AnswerMsg(const std::string& clientID, TDBRequestSource source, const TDBResult& result);
  // Gives the answers of the last run, then frees its commands.
  void GiveAnswers();
  // Answers each of `commands` as a failure, with the line `why` + " Dropping DB msg.
  // ClientID:[...];" (" Dropping DB request. ..." for a data request) under `routine`, and frees
  // it.
  void AnswerFailures(TCommands commands, std::string_view routine, std::string_view why);
  // Queues `cmd` here, or with the successor once the work has been handed over; false when
  // refused.
  bool Enqueue(std::unique_ptr<TDBCmd> cmd);
  // Whether the worker may run commands now (not held, not gone, not stopped, no one else
  // running); marks it running.
  bool BeginRun();
  // A stopped module's command queue answered as failures, unless the work is another's to answer
  // (a module that goes hands it over; one held answers it once its predecessor's work is with
  // it). Its console queries wait for EndConsoleQueries, so that they are answered after the one
  // that runs.
  void FailStopped();
  // Ends a run: answers the commands failed meanwhile (ConnectionLost), then marks the module
  // idle and, when it goes, hands the work over (what could not be handed over answered as
  // failures).
  void FinishRun();
  TCommands HandOverLocked() REQUIRES(handover_);
  // A predecessor's queued commands, ahead of the ones here, and the hold released. What could
  // not be taken, to be answered as failures.
  TCommands TakeOver(TCommands commands, TCommands consoleQueries);

  // Batching, set before the worker's first command and read by the worker alone. The savepoint
  // statements are prepared once and go at Shutdown, while the connection still stands.
  platform::odbc::Connection* batchDb_ = nullptr;
  size_t batchLimit_ = 1;
  TBatchIsolation isolation_ = TBatchIsolation::Savepoints;
  std::unique_ptr<platform::odbc::Statement> savepoint_, releaseSavepoint_, rollbackToSavepoint_;
  bool batchOpen_ = false;     // BeginBatch ran, neither commit nor rollback yet
  bool batchFailed_ = false;   // the open batch can only be rolled back
  bool runAgain_ = false;      // ... and then run again one command a transaction
  bool runningAlone_ = false;  // RunAgainAlone is running: operations keep their own transactions
  bool shutDown_ = false;      // Shutdown has run; on the destroying thread
  // The worker's: the answers of its run and their commands, freed once they are given.
  std::vector<TAnswer> answers_;
  TCommands answered_;
  TDatabaseRequestResponseEvent deferredResponse_;

  // Leaving: a successor takes the work over (HandOver).
  mutable TMutex handover_;
  bool held_ GUARDED_BY(handover_) = false;     // waits for a predecessor's work
  bool running_ GUARDED_BY(handover_) = false;  // commands run or are answered (BeginRun)
  bool retired_ GUARDED_BY(handover_) = false;  // HandOver was called
  // Stop was called; set under handover_, read without it too.
  std::atomic<bool> stopped_{false};
  bool handedOver_ GUARDED_BY(handover_) = false;  // ... and the work given away
  std::shared_ptr<TVyrDBConnection> successor_ GUARDED_BY(handover_);
  TCommands lostCommands_ GUARDED_BY(handover_);  // by ConnectionLost, for the run's end
  std::atomic<uint64_t> generation_{0};           // changed under handover_

  TThreadQueue<std::unique_ptr<TDBCmd>> DBCmdQueue;
  TThreadQueue<std::unique_ptr<TDBCmd>> ConsoleQueue;
  TStopSignal consoleStop_;
  mutable std::mutex connection_;  // held while a command runs and while (dis)connecting
  std::mutex drained_;
  std::condition_variable queueDrained_;
  // Last: stopped before the members above go.
  TqeThread Thread{"TVyrDBConnection"};
  TqeThread ConsoleThread{"TVyrDBConsoleQuery"};
};

// The number of records of a data set; 0 for none.
int DatasetRecordCount(platform::odbc::DataSet* dataset);
