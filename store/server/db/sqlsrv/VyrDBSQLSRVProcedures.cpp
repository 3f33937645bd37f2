/*
 * Describes each message procedure of the store database as a head table of client keys and in-out
 * parameters, followed by one or more tables of message items, joined in TSQLSRVProcedure::Parts.
 * ProcedureCallText and FillProcedureParams both walk Parts in the same order, part by part and
 * row by row. The nth name in the call text therefore matches the nth parameter set, and editing a
 * table changes both together. Row order must follow the procedure's declared parameter order,
 * which is why several head tables hold the same rows in different orders.
 */
#include "store/server/db/sqlsrv/VyrDBSQLSRVProcedures.h"

namespace {

using V = TColumnValue;
using I = VyrItem;

// The heads of the procedures' parameter lists: the client's keys and the in-out parameters.
constexpr TColumnItem kKeysIdentRetCode[] = {
    {"CatID", I::catid, V::Text}, {"CaID", I::caid, V::Text},    {"Acquirer", I::acquirer, V::Text},
    {"Ident", I::caid, V::Null},  {"RetCode", I::caid, V::Null},
};
// RetCode comes first here and there is no Ident. The PellixCLT, VyrCLT and DEZ stats procedures
// use this head.
constexpr TColumnItem kRetCodeKeys[] = {
    {"RetCode", I::caid, V::Null},
    {"CatID", I::catid, V::Text},
    {"CaID", I::caid, V::Text},
    {"Acquirer", I::acquirer, V::Text},
};
// Only the PellixSRV stats procedure uses this head: keys first, then RetCode, with no Ident.
constexpr TColumnItem kKeysRetCode[] = {
    {"CatID", I::catid, V::Text},
    {"CaID", I::caid, V::Text},
    {"Acquirer", I::acquirer, V::Text},
    {"RetCode", I::caid, V::Null},
};
// Used by the connect message, with CaID before CatID. The exception head just below swaps that
// pair, so the two must not be merged.
constexpr TColumnItem kIdentRetCodeKeys[] = {
    {"Ident", I::caid, V::Null},  {"RetCode", I::caid, V::Null},      {"CaID", I::caid, V::Text},
    {"CatID", I::catid, V::Text}, {"Acquirer", I::acquirer, V::Text},
};
// Used only by the exception procedure, with CatID before CaID.
constexpr TColumnItem kIdentRetCodeCatKeys[] = {
    {"Ident", I::caid, V::Null}, {"RetCode", I::caid, V::Null},      {"CatID", I::catid, V::Text},
    {"CaID", I::caid, V::Text},  {"Acquirer", I::acquirer, V::Text},
};

// After the procedure's own parameters, the items the embedded module makes a new client's
// terminal and lane from, and the lane setting it follows.
constexpr TColumnItem kConnectMsg[] = {
    {"PPID", I::ppid, V::Text},
    {"PinpadHardwareID", I::pinpadhardwareid, V::Text},
    {"PinpadSWVersion", I::pinpadsoftwareversion, V::Text},
    {"PellixSRVChanged", I::pellixsrvchange, V::Flag},
    {"CurrentlyOnline", I::caid, V::Null},
    {"VyrCLTName", I::vyrclientid, V::Text},
    {"MaintainLaneTable", I::caid, V::Null},
    {"BankDescription", I::bankdescription, V::Text},
    {"PellixCLTName", I::pellixclientid, V::Text},
    {"VyrCLTIpAddress", I::vyrclientipaddress, V::Text},
    {"TolmaricMode", I::caid, V::Null},
};

// The values converted from the message are set by the operation itself.
constexpr TColumnItem kTransaction[] = {
    {"JnlType", I::jnltype, V::Text},
    {"MerchantNumber", I::merchantnumber, V::Text},
    {"STAN", I::stan, V::Null},
    {"BankDateTime", I::bankdate, V::Null},
    {"ClientDateTime", I::clientdatetime, V::Null},
    {"ResponseCode", I::responsecode, V::Text},
    {"TurnaroundTime", I::turnaroundtime, V::Null},
    {"TxnRef", I::txnrefnumber, V::Text},
    {"TxnAmt", I::purchaseamt, V::Null},
    {"RefundAmt", I::refundamt, V::Null},
    {"CashoutAmt", I::cashoutamt, V::Null},
    {"TipAmt", I::tipamt, V::Null},
    {"PAN", I::pan, V::Null},
    {"ExpiryDate", I::pan, V::Null},
    {"CardBIN", I::cardbinnumber, V::Null},
    {"AuthCode", I::authcode, V::Text},
    {"SettlementDate", I::settlementdate, V::Null},
    {"AccountType", I::accounttype, V::Text},
    {"TxnType", I::txntype, V::Text},
    {"OriginalReversalSTAN", I::originalreversalstan, V::Null},
    {"SoftwareVersion", I::pinpadsoftwareversion, V::Text},
    {"PPID", I::pinpadhardwareid, V::Text},
    {"Offline", I::caid, V::Null},
    {"ReceiptPrinted", I::caid, V::Null},
    {"PayPassCardRead", I::caid, V::Null},
    {"ElapsedTime", I::elapsedtime, V::Null},
    {"Success", I::caid, V::Null},
    {"Completed", I::caid, V::Null},
    {"LogonSource", I::logonsource, V::Null},
    {"Track2", I::pan, V::Null},
    {"MaintainLaneTable", I::caid, V::Null},
    {"TolmaricMode", I::caid, V::Null},
    {"VyrCLTName", I::vyrclientid, V::Text},
    {"PellixCLTName", I::pellixclientid, V::Text},
    {"VyrCLTIpAddress", I::vyrclientipaddress, V::Text},
    {"BankDescription", I::bankdescription, V::Text},
    {"PinpadPPID", I::ppid, V::Text},
};

// The exception number goes in as an Integer. The date and time are marked Null here and are not
// filled from the message.
constexpr TColumnItem kException[] = {
    {"ExceptionNumber", I::exceptionnumber, V::Integer},
    {"ExceptionDateTime", I::exceptiondatetime, V::Null},
};

// ClientID reads the same pellixclientid item that other tables send as PellixCLTName, converted
// by Padded8. PinpadAcquirer reads the acquirer key again, converted by FirstChar instead of Text.
constexpr TColumnItem kPellixCLTStats[] = {
    {"NumOfPowerOns", I::numberofpowerons, V::Integer},
    {"NumOfTransactions", I::numberoftransactions, V::Integer},
    {"NumOfLogons", I::numberoflogons, V::Integer},
    {"NumOfSettlements", I::numberofsettlements, V::Integer},
    {"NumOfReversals", I::numberofreversals, V::Integer},
    {"NumOfMSRReads", I::numberofmsrreads, V::Integer},
    {"NumOfDuplicateRcptRequests", I::numberofduplicatercptrequests, V::Integer},
    {"DEZRcptFilename", I::eftreceiptfilename, V::Text},
    {"EFTJNLFilename", I::eftjnlfilename, V::Text},
    {"PrinterName", I::printername, V::Text},
    {"COMPort", I::pinpadcomport, V::Text},
    {"AnimationBoxEnabled", I::animationboxenabled, V::Flag},
    {"ActiveXVersionNumber", I::activexversionnumber, V::Text},
    {"PellixCLTVersionNumber", I::pellixclientversionnumber, V::Text},
    {"PellixSRVVersionNumber", I::pellixsrvversionnumber, V::Text},
    {"PellixSRVStatus", I::pellixsrvstatus, V::Flag},
    {"PellixSRVDialStatus", I::pellixsrvdialstatus, V::Text},
    {"PellixSRVExtendedStatus", I::pellixsrvextendedstatus, V::Text},
    {"PinpadStatus", I::pinpadstatus, V::Flag},
    {"OSVersion", I::osversion, V::Text},
    {"TraceOptions", I::tracefileoptions, V::ZeroFilled8},
    {"TraceName", I::tracefilename, V::Text},
    {"TraceAppend", I::tracefileappend, V::Flag},
    {"TraceSave", I::tracefilesave, V::Flag},
    {"TraceLimit", I::tracefilelimit, V::Integer},
    {"TaskBarIconState", I::taskbariconstate, V::Flag},
    {"ClientID", I::pellixclientid, V::Padded8},
    {"PellixSRVPort", I::pellixsrvport, V::Integer},
    {"PellixSRVIpAddress", I::pellixsrvipaddress, V::Text},
    {"PinpadAcquirer", I::acquirer, V::FirstChar},
    {"AutoDismiss", I::autodismiss, V::Flag},
    {"DisplayDialog", I::displaydialog, V::Flag},
    {"PurgeJnlHistoryDays", I::purgejournalhistorydays, V::Integer},
};

// ConnectionCount is the only row in these tables with V::Zero.
constexpr TColumnItem kVyrCLTStats[] = {
    {"ConnectionCount", I::caid, V::Zero},
    {"BatchMode", I::batchmode, V::Flag},
    {"BatchStartTime", I::batchstarttime, V::Text},
    {"BatchTimeInterval", I::batchtimeinterval, V::Text},
    {"BatchTimeMethod", I::batchtimemethod, V::Integer},
    {"BatchTimeoutInterval", I::batchtimeoutinterval, V::Integer},
    {"VyrSRVPort", I::vyrsrvport, V::Text},
    {"VyrSRVIpAddress", I::vyrsrvipaddress, V::Text},
    {"ConnectOnStartup", I::connectonstartup, V::Flag},
    {"VyrCLTName", I::vyrclientid, V::Text},
    {"VyrCLTNameLocation", I::vyrclientidlocation, V::Integer},
    {"VyrCLTIpAddress", I::vyrclientipaddress, V::Text},
    {"PellixCLTName", I::pellixclientid, V::Text},
    {"VyrCLTVersion", I::vyrclientversion, V::Text},
};

// Then the pinpad's settings and counters, and its inception date.
constexpr TColumnItem kDEZStats[] = {
    {"BankDescription", I::bankdescription, V::Text},
    {"SettlementOptions", I::caid, V::Null},
    {"HardwareType", I::caid, V::Null},
    {"HardwareVersion", I::caid, V::Null},
    {"PPID", I::ppid, V::Text},
    {"HardwareID", I::pinpadhardwareid, V::Text},
    {"SoftwareVersion", I::pinpadsoftwareversion, V::Text},
    {"NII", I::nii, V::Text},
    {"AIIC", I::aiic, V::Text},
    {"TxnTimeout", I::txntimeout, V::Text},
    {"KVC", I::kvc, V::Text},
    {"SAFCount", I::safcount, V::Text},
    {"RetailerNameAndAddress", I::retailernameandaddress, V::Text},
    {"OptionsFlags", I::optionsflags, V::Text},
};
// This sits in its own part so that it can follow kPinpadSettingsColumns, making
// HardwareInceptionDate the last parameter of the DEZ stats call.
constexpr TColumnItem kDEZStatsDate[] = {
    {"HardwareInceptionDate", I::hardwareinceptiondate, V::InceptionDateOrNull},
};

// After kKeysIdentRetCode, the link procedure gets just these two Text items.
constexpr TColumnItem kPellixSRVLink[] = {
    {"Name", I::pellixsrvlinkname, V::Text},
    {"Status", I::pellixsrvlinkstatus, V::Text},
};

// Route and client items come from the message's lists: the operation sets them.
constexpr TColumnItem kPellixSRVRoute[] = {
    {"Name", I::caid, V::Null},
    {"ClientID", I::caid, V::Null},
    {"HostID", I::caid, V::Null},
    {"LinkName", I::caid, V::Null},
};
// All five rows are Null, so FillProcedureParams fills only the head's keys from the message for
// this procedure.
constexpr TColumnItem kPellixSRVClient[] = {
    {"ClientID", I::caid, V::Null}, {"Status", I::caid, V::Null},  {"Address", I::caid, V::Null},
    {"TxCount", I::caid, V::Null},  {"RxCount", I::caid, V::Null},
};

}  // namespace

// Each procedure joins one head and one or more bodies. The Parts it leaves unset are empty spans,
// which add no parameter to either the call text or the fill.
const TSQLSRVProcedure kConnectMsgProcedure{"StpUTDOthConnectMsg",
                                            {kIdentRetCodeKeys, kConnectMsg}};
// In kTransaction, "PPID" is filled from pinpadhardwareid and the pinpad's ppid goes to
// "PinpadPPID", unlike kConnectMsg and kDEZStats where "PPID" comes from ppid.
const TSQLSRVProcedure kTransactionProcedure{"StpATXOthAddTransaction",
                                             {kKeysIdentRetCode, kTransaction}};
const TSQLSRVProcedure kExceptionProcedure{"StpAEXOthAddException",
                                           {kIdentRetCodeCatKeys, kException}};
const TSQLSRVProcedure kPellixCLTStatsProcedure{"StpUTDOthPellixCLTStatsMsg",
                                                {kRetCodeKeys, kPellixCLTStats}};
const TSQLSRVProcedure kVyrCLTStatsProcedure{"StpUTDOthVyrCLTStatsMsg",
                                             {kRetCodeKeys, kVyrCLTStats}};
// This is the only procedure that uses all four parts. The shared pinpad-settings table sits
// between the DEZ counters and the inception date.
const TSQLSRVProcedure kDEZStatsProcedure{
    "StpUTDOthDEZStatsMsg", {kRetCodeKeys, kDEZStats, kPinpadSettingsColumns, kDEZStatsDate}};
const TSQLSRVProcedure kPellixSRVLinkProcedure{"StpUTDOthInsertPellixSRVLink",
                                               {kKeysIdentRetCode, kPellixSRVLink}};
const TSQLSRVProcedure kPellixSRVRouteProcedure{"StpUTDOthInsertPellixSRVRoute",
                                                {kKeysIdentRetCode, kPellixSRVRoute}};
// The line and stats bodies are column tables shared with other code, not tables defined in this
// file.
const TSQLSRVProcedure kPellixSRVLineProcedure{"StpUTDOthInsertPellixSRVLine",
                                               {kKeysIdentRetCode, kPellixSRVLineColumns}};
const TSQLSRVProcedure kPellixSRVClientProcedure{"StpUTDOthInsertPellixSRVClient",
                                                 {kKeysIdentRetCode, kPellixSRVClient}};
const TSQLSRVProcedure kPellixSRVStatsProcedure{"StpUTDOthInsertPellixSRVStats",
                                                {kKeysRetCode, kPellixSRVStatsColumns}};

// For kPellixSRVLinkProcedure this yields "{call StpUTDOthInsertPellixSRVLink(@CatID, @CaID,
// @Acquirer, @Ident, @RetCode, @Name, @Status)}". Names appear in Parts order, and empty parts add
// nothing.
std::string ProcedureCallText(const TSQLSRVProcedure& procedure) {
  std::string text = "{call " + std::string(procedure.Name) + "(";
  // The flag is set by the first name of any part, not per part, so a part that follows an empty
  // one still gets its leading ", ".
  bool first = true;
  for (std::span<const TColumnItem> part : procedure.Parts) {
    for (const TColumnItem& param : part) {
      text += first ? "@" : ", @";
      text += param.Column;
      first = false;
    }
  }
  return text + ")}";
}

void FillProcedureParams(platform::odbc::Statement& statement, const TVyrCLTSRVMsg& msg,
                         const TSQLSRVProcedure& procedure, const char* sender) {
  // Each part is filled in turn in the same order ProcedureCallText lists them. An exception from
  // FillColumnParams stops the loop and leaves the later parts unset.
  for (std::span<const TColumnItem> part : procedure.Parts)
    FillColumnParams(statement, msg, part, sender);
}
