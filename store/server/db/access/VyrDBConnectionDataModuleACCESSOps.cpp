/*
 * Connects the module's storage commands to TVyrDBAccessOperations and to the batch hooks of
 * TVyrDBConnection. Each storage call first copies the module's current settings into the
 * operations, then delegates to them. The batch hooks keep the operations' cache of found
 * terminals in step with the transaction. The cache is kept while a batch runs. It is forgotten
 * whenever a savepoint rollback, a batch rollback or a failed commit may have undone a terminal
 * the batch made. Data requests clear the cache as well, and console queries read the last
 * connected file under its mutex.
 */
#include "store/server/db/access/VyrDBConnectionDataModuleACCESS.h"

#include "store/server/VyrServerLog.h"
#include "store/server/db/VyrDBDataRequest.h"

TVyrDBAccessOperations& TVyrDBConnectionACCESS::Operations() {
  // Copied on every call, so a setting changed between commands applies from the next command on.
  operations_.Options = {MaintainLaneTable, TolmaricMode, AccessAllowTxnsFromUnknownClients,
                         AccessAddTrack2ForOfflineTxns};
  return operations_;
}

void TVyrDBConnectionACCESS::BeginBatch() {
  // Runs before the base class opens the batch's transaction, while the connection is between
  // transactions.
  checkpointer_.BetweenTransactions();
  TVyrDBConnection::BeginBatch();
  // Before the batch's first read: another module (or process) on the file then waits for this
  // batch's commit instead of failing its own.
  try {
    operations_.TakeWriteLock();
  } catch (...) {
    // No batch opened: the commands are answered as failures and the next batch begins anew.
    TVyrDBConnection::RollbackBatch();
    throw;
  }
  // Turned on only once the lock is held; a failed lock has already rolled the batch back and
  // rethrown.
  operations_.KeepFoundTerminals(true);
}
void TVyrDBConnectionACCESS::RollbackToSavepoint() {
  // The rolled-back command may have inserted a terminal that is now gone, so the next command
  // must find or make it again rather than reuse the cached key.
  operations_.ForgetFoundTerminals();
  TVyrDBConnection::RollbackToSavepoint();
}
void TVyrDBConnectionACCESS::CommitBatch() {
  // Keeping ends before the commit is tried, so nothing found in this batch is carried on into the
  // next one.
  operations_.KeepFoundTerminals(false);
  try {
    TVyrDBConnection::CommitBatch();
  } catch (...) {
    // A terminal made in the batch is gone with it.
    operations_.ForgetFoundTerminals();
    throw;
  }
}
void TVyrDBConnectionACCESS::RollbackBatch() {
  operations_.KeepFoundTerminals(false);
  // Every terminal the batch made is undone with it.
  operations_.ForgetFoundTerminals();
  TVyrDBConnection::RollbackBatch();
}

TDBResult TVyrDBConnectionACCESS::InsertTransaction(TVyrCLTSRVMsg& msg) {
  return Operations().InsertTransaction(msg);
}
TDBResult TVyrDBConnectionACCESS::InsertException(TVyrCLTSRVMsg& msg) {
  return Operations().InsertException(msg);
}
TDBResult TVyrDBConnectionACCESS::UpdateConnectDetails(TVyrCLTSRVMsg& msg, bool currentlyOnline) {
  return Operations().UpdateConnectDetails(msg, currentlyOnline);
}
TDBResult TVyrDBConnectionACCESS::UpdatePellixCLTStats(TVyrCLTSRVMsg& msg) {
  return Operations().UpdatePellixCLTStats(msg);
}
TDBResult TVyrDBConnectionACCESS::UpdateVyrCLTStats(TVyrCLTSRVMsg& msg) {
  return Operations().UpdateVyrCLTStats(msg);
}
TDBResult TVyrDBConnectionACCESS::UpdateDEZStats(TVyrCLTSRVMsg& msg) {
  return Operations().UpdateDEZStats(msg);
}
TDBResult TVyrDBConnectionACCESS::InsertPellixSRVLink(TVyrCLTSRVMsg& msg) {
  return Operations().InsertPellixSRVLink(msg);
}
TDBResult TVyrDBConnectionACCESS::InsertPellixSRVRoute(TVyrCLTSRVMsg& msg) {
  return Operations().InsertPellixSRVRoute(msg);
}
TDBResult TVyrDBConnectionACCESS::InsertPellixSRVLine(TVyrCLTSRVMsg& msg) {
  return Operations().InsertPellixSRVLine(msg);
}
TDBResult TVyrDBConnectionACCESS::InsertPellixSRVClient(TVyrCLTSRVMsg& msg) {
  return Operations().InsertPellixSRVClient(msg);
}
TDBResult TVyrDBConnectionACCESS::InsertPellixSRVStats(TVyrCLTSRVMsg& msg) {
  return Operations().InsertPellixSRVStats(msg);
}

TDBResult TVyrDBConnectionACCESS::DoVyrClientDataRequest(TDBCmd& cmd) {
  WriteTrace(SenderName(), "DoVyrClientDataRequest", kTraceLevelInfo, ClientDataRequestLine(cmd));
  // Some requests delete terminals, so the cached terminal keys are dropped before the request
  // runs.
  operations_.ForgetFoundTerminals();
  return dataRequests_.Run(cmd, RequestResponder());
}

TDBResult TVyrDBConnectionACCESS::DoConsoleQuery(TDBCmd& cmd) {
  WriteTrace(SenderName(), "DoVyrClientDataRequest", kTraceLevelInfo, ClientDataRequestLine(cmd));
  std::string file;
  {
    std::lock_guard lock(consoleFileMutex_);
    // Copied under the lock, so a reconnect setting consoleFile_ cannot race with this read; the
    // query itself runs without holding the mutex.
    file = consoleFile_;
  }
  return dataRequests_.RunConsoleQuery(cmd, file, ConsoleQueryTimeLimit, ConsoleStop(),
                                       OnDatabaseRequestResponse);
}
