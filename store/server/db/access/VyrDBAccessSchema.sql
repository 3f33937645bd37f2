-- The embedded store database (SQLite): every table, index and view at the current version.
--
-- Layout rules the program relies on (VyrDBAccessSchema.cpp reads this file):
-- - statements end with ";" at the end of a line; lines starting with "--" are comments;
-- - in CREATE TABLE, one column a line, its definition after its name, a comma at the end when
--   another column follows: the upgrade adds a missing column with this very definition;
-- - INSERT statements fill the table they name when that table is created.
--
-- Texts compare without case (COLLATE NOCASE), as in the Access files this database replaces;
-- text keys are stored and looked up without trailing blanks (NormalizedTextKey). Index names are
-- unique in a database, so each is the table's name, "_" and the name the checks use.
-- Key columns are AUTOINCREMENT counters: a deleted row's key is never handed out again.

CREATE TABLE TblTerminal (
  TerminalID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  CaID VARCHAR(15) COLLATE NOCASE,
  CatID VARCHAR(8) COLLATE NOCASE,
  MerchantID INTEGER,
  PellixSRVID INTEGER,
  PinpadID INTEGER,
  POSID INTEGER,
  VyrCLTID INTEGER,
  PellixCLTID INTEGER,
  ActiveXControlID INTEGER,
  CurrentlyOnline BOOLEAN,
  CurrentSoftwareVersionID INTEGER,
  CurrentSoftwareDownloadID INTEGER,
  SoftwareDownloadID INTEGER,
  LaneID INTEGER,
  Retired BOOLEAN,
  InsertionDateTime TIMESTAMP
);

CREATE TABLE TblTransaction (
  TransactionID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  TerminalID INTEGER,
  PinpadID INTEGER,
  POSID INTEGER,
  JnlType VARCHAR(1) COLLATE NOCASE,
  MerchantNumber VARCHAR(255) COLLATE NOCASE,
  STAN INTEGER,
  BankDateTime TIMESTAMP,
  ClientDateTime TIMESTAMP,
  ResponseCode VARCHAR(255) COLLATE NOCASE,
  TurnaroundTime INTEGER,
  TxnRef VARCHAR(255) COLLATE NOCASE,
  TxnAmt DOUBLE,
  RefundAmt DOUBLE,
  CashoutAmt DOUBLE,
  TipAmt DOUBLE,
  PAN INTEGER,
  ExpiryDate VARCHAR(255) COLLATE NOCASE,
  CardBIN SMALLINT,
  AuthCode VARCHAR(255) COLLATE NOCASE,
  SettlementDate TIMESTAMP,
  AccountType VARCHAR(255) COLLATE NOCASE,
  TxnType VARCHAR(255) COLLATE NOCASE,
  OriginalReversalSTAN INTEGER,
  Offline BOOLEAN,
  ReceiptPrinted BOOLEAN,
  PayPassCardRead BOOLEAN,
  ElapsedTime INTEGER,
  Completed BOOLEAN,
  Success BOOLEAN,
  LogonSource SMALLINT,
  LaneID INTEGER,
  InsertionDateTime TIMESTAMP,
  Track2 VARCHAR(50) COLLATE NOCASE,
  ReversalID INTEGER,
  CompletionID INTEGER
);

CREATE TABLE TblException (
  TerminalID INTEGER,
  ExceptionNumber INTEGER,
  ExceptionDateTime TIMESTAMP
);

CREATE TABLE TblMerchant (
  MerchantID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  CaID VARCHAR(15) COLLATE NOCASE,
  Name VARCHAR(255) COLLATE NOCASE,
  AddressL1 VARCHAR(255) COLLATE NOCASE,
  AddressL2 VARCHAR(255) COLLATE NOCASE,
  CitySuburb VARCHAR(255) COLLATE NOCASE,
  State VARCHAR(255) COLLATE NOCASE,
  Postcode VARCHAR(255) COLLATE NOCASE,
  PhoneNumber VARCHAR(255) COLLATE NOCASE,
  RetailerNameAndAddress VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblPinpad (
  PinpadID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  Status BOOLEAN,
  BankCode VARCHAR(255) COLLATE NOCASE,
  ResponseCodeGroupID INTEGER,
  SettlementOptions VARCHAR(255) COLLATE NOCASE,
  HardwareType VARCHAR(255) COLLATE NOCASE,
  HardwareVersion VARCHAR(255) COLLATE NOCASE,
  PPID VARCHAR(255) COLLATE NOCASE,
  HardwareID VARCHAR(255) COLLATE NOCASE,
  SoftwareVersion VARCHAR(255) COLLATE NOCASE,
  NII VARCHAR(255) COLLATE NOCASE,
  AIIC VARCHAR(255) COLLATE NOCASE,
  TxnTimeout VARCHAR(255) COLLATE NOCASE,
  KVC VARCHAR(255) COLLATE NOCASE,
  SAFCount INTEGER,
  OptionsFlags VARCHAR(255) COLLATE NOCASE,
  TippingFlag BOOLEAN,
  PreAuthFlag BOOLEAN,
  CompletionsFlag BOOLEAN,
  CashoutFlag BOOLEAN,
  RefundFlag BOOLEAN,
  BalanceEnquiriesFlag BOOLEAN,
  DepositsFlag BOOLEAN,
  VoucherEntryFlag BOOLEAN,
  MOTOTransactionsFlag BOOLEAN,
  AutoCompletionsFlag BOOLEAN,
  ElectronicFallbackFlag BOOLEAN,
  EMVFlag BOOLEAN,
  TrainingModeFlag BOOLEAN,
  StandInCreditCardLimit DOUBLE,
  StandInDebitCardLimit DOUBLE,
  MaxNumberOfStandinTxns INTEGER,
  KeyHandlingScheme VARCHAR(255) COLLATE NOCASE,
  MaxCashoutLimit DOUBLE,
  MaxRefundLimit DOUBLE,
  CurrentCPATVersion VARCHAR(255) COLLATE NOCASE,
  CurrentNameTableVersion VARCHAR(255) COLLATE NOCASE,
  TerminalCommsType VARCHAR(255) COLLATE NOCASE,
  CardMisReadCount INTEGER,
  NumberMemoryPages INTEGER,
  NumberFreeMemoryPages INTEGER,
  DEZTerminalType VARCHAR(255) COLLATE NOCASE,
  NumberAppsInTerminal INTEGER,
  NumberLinesOnTerminalDisplay INTEGER,
  HardwareInceptionDate TIMESTAMP
);

CREATE TABLE TblPOS (
  POSID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  PellixCLTName VARCHAR(16) COLLATE NOCASE,
  VyrCLTName VARCHAR(16) COLLATE NOCASE,
  PosIp VARCHAR(15) COLLATE NOCASE,
  StoreID INTEGER
);

CREATE TABLE TblVyrCLT (
  VyrCLTID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  VyrCLTName VARCHAR(16) COLLATE NOCASE,
  VyrCLTNameLocation INTEGER,
  VyrCLTVersion VARCHAR(255) COLLATE NOCASE,
  ConnectionCount INTEGER,
  BatchMode BOOLEAN,
  BatchStartTime INTEGER,
  BatchTimeInterval INTEGER,
  BatchTimeMethod INTEGER,
  BatchTimeoutInterval INTEGER,
  VyrSRVPort INTEGER,
  VyrSRVIpAddress VARCHAR(255) COLLATE NOCASE,
  ConnectOnStartup BOOLEAN
);

CREATE TABLE TblPellixCLT (
  PellixCLTID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  PellixCLTStatus BOOLEAN,
  PINpadStatus BOOLEAN,
  NumOfPowerOns INTEGER,
  NumOfTransactions INTEGER,
  NumOfLogons INTEGER,
  NumOfSettlements INTEGER,
  NumOfReversals INTEGER,
  NumOfMSRReads INTEGER,
  NumOfDuplicateRcptRequests INTEGER,
  DEZRcptFilename VARCHAR(255) COLLATE NOCASE,
  EFTJNLFilename VARCHAR(255) COLLATE NOCASE,
  PrinterName VARCHAR(255) COLLATE NOCASE,
  COMPort VARCHAR(255) COLLATE NOCASE,
  AnimationBoxEnabled BOOLEAN,
  VersionNumber VARCHAR(255) COLLATE NOCASE,
  OSVersion VARCHAR(255) COLLATE NOCASE,
  TraceOptions VARCHAR(255) COLLATE NOCASE,
  TraceName VARCHAR(255) COLLATE NOCASE,
  TraceAppend BOOLEAN,
  TraceSave BOOLEAN,
  TraceLimit INTEGER,
  TaskBarIconState BOOLEAN,
  ClientID VARCHAR(255) COLLATE NOCASE,
  PellixSRVPort INTEGER,
  PellixSRVIpAddress VARCHAR(255) COLLATE NOCASE,
  PinpadAcquirer VARCHAR(1) COLLATE NOCASE,
  AutoDismiss BOOLEAN,
  DisplayDialog BOOLEAN,
  PurgeJournalHistoryDays VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblPellixSRV (
  PellixSRVID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  PellixSRVStatus BOOLEAN,
  Name VARCHAR(255) COLLATE NOCASE,
  VersionNumber VARCHAR(255) COLLATE NOCASE,
  CurrentTxnPerSecCount INTEGER,
  AverageTxnPerSecCount INTEGER,
  PeakTxnPerSecCount INTEGER,
  CurrentClientCount INTEGER,
  PeakClientCount INTEGER,
  TxnTransmittedCount INTEGER,
  TxnReceivedCount INTEGER,
  TxDiscardCount INTEGER,
  RxDiscardCount INTEGER,
  TxnQueuedCount INTEGER,
  PeakTxnQueuedCount INTEGER,
  RouteCount INTEGER,
  LinkCount INTEGER,
  LineCount INTEGER,
  StartTime VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblPellixSRVClient (
  PellixSRVClientID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  PellixSRVID INTEGER,
  ClientID VARCHAR(255) COLLATE NOCASE,
  Status VARCHAR(255) COLLATE NOCASE,
  Address VARCHAR(255) COLLATE NOCASE,
  TxCount INTEGER,
  RxCount INTEGER
);

CREATE TABLE TblPellixSRVRoute (
  PellixSRVRouteID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  PellixSRVID INTEGER,
  Name VARCHAR(255) COLLATE NOCASE,
  ClientID VARCHAR(255) COLLATE NOCASE,
  HostID VARCHAR(255) COLLATE NOCASE,
  LinkName VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblPellixSRVLink (
  PellixSRVLinkID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  PellixSRVID INTEGER,
  Name VARCHAR(255) COLLATE NOCASE,
  Status VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblPellixSRVLine (
  PellixSRVLineID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  PellixSRVID INTEGER,
  LinkName VARCHAR(255) COLLATE NOCASE,
  Name VARCHAR(255) COLLATE NOCASE,
  Type VARCHAR(255) COLLATE NOCASE,
  Status VARCHAR(255) COLLATE NOCASE,
  Priority VARCHAR(255) COLLATE NOCASE,
  Enabled BOOLEAN,
  PhoneNumber VARCHAR(255) COLLATE NOCASE,
  COMPort VARCHAR(255) COLLATE NOCASE,
  Hangup BOOLEAN,
  QuickConnect BOOLEAN,
  BlindDial BOOLEAN,
  LeasedLine BOOLEAN,
  NACSignon BOOLEAN,
  AudibleConnect BOOLEAN,
  TAPI BOOLEAN,
  StopRAS BOOLEAN,
  FillPollsNumber VARCHAR(255) COLLATE NOCASE,
  PollAddress VARCHAR(255) COLLATE NOCASE,
  CarrierWaitInterval VARCHAR(255) COLLATE NOCASE,
  Timeout INTEGER,
  HeaderType VARCHAR(255) COLLATE NOCASE,
  NII VARCHAR(255) COLLATE NOCASE,
  NIIFromMsg BOOLEAN,
  POSAME BOOLEAN,
  HostAddress VARCHAR(255) COLLATE NOCASE,
  HostServerAddress VARCHAR(255) COLLATE NOCASE,
  HostServerPort INTEGER,
  AutoStart BOOLEAN,
  PVC BOOLEAN,
  SVC BOOLEAN,
  X25Host VARCHAR(255) COLLATE NOCASE,
  Reverse BOOLEAN,
  PacketSize VARCHAR(255) COLLATE NOCASE,
  IdleTimer BOOLEAN,
  IdleTime VARCHAR(255) COLLATE NOCASE,
  CUDValue VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblActiveXControl (
  ActiveXControlID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  VersionNumber VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblBank (
  BankCode VARCHAR(255) COLLATE NOCASE PRIMARY KEY,
  Name VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblResponseCodeGroup (
  ResponseCodeGroupID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  Acquirer VARCHAR(1) COLLATE NOCASE
);

CREATE TABLE TblResponseCode (
  ResponseCodeID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  ResponseCodeGroupID INTEGER,
  ResponseCode VARCHAR(255) COLLATE NOCASE,
  ResponseText VARCHAR(255) COLLATE NOCASE,
  Description TEXT COLLATE NOCASE,
  Contact VARCHAR(255) COLLATE NOCASE,
  PhoneNumber VARCHAR(255) COLLATE NOCASE,
  RelatedFiles VARCHAR(255) COLLATE NOCASE,
  TransactionAction TEXT COLLATE NOCASE,
  TransactionSuccessful BOOLEAN
);

CREATE TABLE TblStore (
  StoreID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  Name VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblDefaults (
  DefaultsID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  StoreID INTEGER
);

CREATE TABLE TblLane (
  LaneID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  PellixCLTName VARCHAR(16) COLLATE NOCASE,
  VyrCLTName VARCHAR(16) COLLATE NOCASE,
  PosIP VARCHAR(15) COLLATE NOCASE,
  StoreID INTEGER,
  LaneNumber INTEGER,
  LaneLabel VARCHAR(50) COLLATE NOCASE
);

CREATE TABLE TblCurrentVersions (
  CurrentVersionsID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  SoftwareDownloadID INTEGER,
  VyrCLTVersion VARCHAR(255) COLLATE NOCASE,
  PellixCLTVersion VARCHAR(255) COLLATE NOCASE,
  PellixSRVVersion VARCHAR(255) COLLATE NOCASE,
  ActiveXControlVersion VARCHAR(255) COLLATE NOCASE,
  PinpadSoftwareVersion VARCHAR(255) COLLATE NOCASE,
  PinpadCPATVersion VARCHAR(255) COLLATE NOCASE,
  PinpadNameTableVersion VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblSoftwareDownload (
  SoftwareDownloadID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  LocationIndicator INTEGER,
  Location VARCHAR(255) COLLATE NOCASE,
  Name VARCHAR(50) COLLATE NOCASE,
  Description VARCHAR(100) COLLATE NOCASE,
  Version INTEGER,
  VyrClientVersion VARCHAR(20) COLLATE NOCASE,
  PellixClientVersion VARCHAR(20) COLLATE NOCASE,
  PellixServerVersion VARCHAR(20) COLLATE NOCASE,
  ActiveXVersion VARCHAR(20) COLLATE NOCASE,
  PinpadVersion VARCHAR(120) COLLATE NOCASE
);

CREATE TABLE TblSoftwareDownloadItem (
  SoftwareDownloadID INTEGER,
  Filename VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblAutoConfig (
  AutoConfigID_PK INTEGER PRIMARY KEY AUTOINCREMENT,
  AutoConfigType INTEGER,
  Identifier VARCHAR(16) COLLATE NOCASE,
  CatID VARCHAR(8) COLLATE NOCASE,
  CaID VARCHAR(15) COLLATE NOCASE,
  StoreID INTEGER
);

CREATE TABLE TblLookupAutoConfigType (
  AutoConfigType INTEGER PRIMARY KEY,
  AutoConfigTypeName VARCHAR(50) COLLATE NOCASE
);

INSERT INTO TblLookupAutoConfigType (AutoConfigType, AutoConfigTypeName) VALUES (1, 'Vyr Client Name');

INSERT INTO TblLookupAutoConfigType (AutoConfigType, AutoConfigTypeName) VALUES (2, 'POS IP');

CREATE TABLE TblLookupCardBIN (
  CardBIN SMALLINT PRIMARY KEY,
  CardBINDescription VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblLookupJnlType (
  JnlType VARCHAR(1) COLLATE NOCASE PRIMARY KEY,
  JnlDescription VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblLookupTxnType (
  TxnType VARCHAR(255) COLLATE NOCASE PRIMARY KEY,
  TxnTypeDescription VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TblLookupAccountType (
  AccountType VARCHAR(255) COLLATE NOCASE PRIMARY KEY,
  AccountTypeDescription VARCHAR(255) COLLATE NOCASE
);

-- Indexes.

CREATE INDEX TblLane_IdxTblLaneVyrCLTName ON TblLane (VyrCLTName);

CREATE INDEX TblTransaction_IdxLaneID ON TblTransaction (LaneID);

CREATE INDEX TblTransaction_IdxClientDateTime ON TblTransaction (ClientDateTime);

CREATE INDEX TblTransaction_IdxSettlementDate ON TblTransaction (SettlementDate);

CREATE INDEX TblTransaction_IdxCompletionID ON TblTransaction (CompletionID) WHERE CompletionID IS NOT NULL;

CREATE INDEX TblTransaction_IdxReversalID ON TblTransaction (ReversalID) WHERE ReversalID IS NOT NULL;

-- A store's duplicate and reversal checks look a transaction up by its terminal and STAN.
CREATE INDEX TblTransaction_IdxTerminalIDSTAN ON TblTransaction (TerminalID, STAN);

CREATE INDEX TblTerminal_IdxLaneID ON TblTerminal (LaneID);

CREATE INDEX TblTerminal_IdxVyrCLTID ON TblTerminal (VyrCLTID);

CREATE INDEX TblTerminal_IdxMerchantID ON TblTerminal (MerchantID);

CREATE INDEX TblTerminal_IdxPINpadID ON TblTerminal (PinpadID);

CREATE INDEX TblTerminal_IdxPOSID ON TblTerminal (POSID);

CREATE INDEX TblTerminal_IdxActiveXControlID ON TblTerminal (ActiveXControlID);

CREATE INDEX TblTerminal_IdxPellixCLTID ON TblTerminal (PellixCLTID);

CREATE INDEX TblTerminal_IdxPellixSRVID ON TblTerminal (PellixSRVID);

-- Every store message finds its terminal by these keys.
CREATE INDEX TblTerminal_IdxCaIDCatID ON TblTerminal (CaID, CatID);

CREATE UNIQUE INDEX TblResponseCodeGroup_PrimaryKey ON TblResponseCodeGroup (ResponseCodeGroupID_PK);

CREATE INDEX TblResponseCodeGroup_IdxAcquirer ON TblResponseCodeGroup (Acquirer);

CREATE UNIQUE INDEX TblResponseCode_PrimaryKey ON TblResponseCode (ResponseCodeID_PK);

CREATE INDEX TblResponseCode_IdxResponseCode ON TblResponseCode (ResponseCode);

CREATE INDEX TblResponseCode_IdxResponseText ON TblResponseCode (ResponseText);

CREATE INDEX TblResponseCode_IdxResponseCodeGroupID ON TblResponseCode (ResponseCodeGroupID);

CREATE INDEX TblException_IdxTerminalID ON TblException (TerminalID);

CREATE INDEX TblPOS_IdxStoreID ON TblPOS (StoreID);

CREATE INDEX TblPOS_IdxPosIP ON TblPOS (PosIp);

CREATE INDEX TblPellixSRVClient_IdxPellixSRVID ON TblPellixSRVClient (PellixSRVID);

CREATE INDEX TblPellixSRVLine_IdxPellixSRVID ON TblPellixSRVLine (PellixSRVID);

CREATE INDEX TblPellixSRVLink_IdxPellixSRVID ON TblPellixSRVLink (PellixSRVID);

CREATE INDEX TblPellixSRVRoute_IdxPellixSRVID ON TblPellixSRVRoute (PellixSRVID);

-- Views.

CREATE VIEW QryTxnSummarySuccess2 AS
SELECT T.TransactionID_PK, T.TerminalID, T.SettlementDate, B.CardBINDescription,
  CASE WHEN T.TxnType IN ('O', 'P') THEN T.TxnAmt ELSE 0 END AS PurchaseAmtCalc,
  CASE WHEN T.TxnType IN ('P', 'C') AND T.CashoutAmt > 0 THEN T.CashoutAmt ELSE 0 END AS CashoutAmtCalc,
  CASE WHEN T.TxnType = 'R' THEN T.RefundAmt ELSE 0 END AS RefundAmtCalc,
  CASE WHEN T.TxnType IN ('O', 'P') THEN 1 ELSE 0 END AS IsPurchase,
  CASE WHEN T.TxnType = 'R' THEN 1 ELSE 0 END AS IsRefund,
  CASE WHEN T.TxnType IN ('P', 'C') AND T.CashoutAmt > 0 THEN 1 ELSE 0 END AS IsCashout
FROM TblTransaction AS T INNER JOIN TblLookupCardBIN AS B ON B.CardBIN = T.CardBIN
WHERE T.JnlType = 'M'
ORDER BY B.CardBINDescription;

CREATE VIEW QryTxnSummarySuccess2ClientDateTime AS
SELECT S.TransactionID_PK, S.TerminalID, date(T.ClientDateTime) AS ClientDate,
  S.CardBINDescription, S.PurchaseAmtCalc, S.CashoutAmtCalc, S.RefundAmtCalc, S.IsPurchase,
  S.IsRefund, S.IsCashout
FROM QryTxnSummarySuccess2 AS S INNER JOIN TblTransaction AS T ON T.TransactionID_PK = S.TransactionID_PK
ORDER BY S.CardBINDescription;

CREATE VIEW QryTxnFilterPage2 AS
SELECT T.TransactionID_PK, J.JnlDescription, T.STAN, T.BankDateTime, T.ClientDateTime,
  T.ResponseCode, T.TurnaroundTime, T.TxnRef, T.TxnType, T.TxnAmt, T.RefundAmt, T.CashoutAmt,
  T.TipAmt, T.PAN, T.ExpiryDate, B.CardBINDescription, T.AuthCode, T.SettlementDate, T.LaneID,
  T.OriginalReversalSTAN, T.ReceiptPrinted, T.Offline, T.ElapsedTime, A.AccountTypeDescription,
  X.TxnTypeDescription, L.LaneLabel, M.CaID, M.CatID, P.BankCode, P.ResponseCodeGroupID
FROM TblTransaction AS T
  INNER JOIN TblTerminal AS M ON M.TerminalID_PK = T.TerminalID
  INNER JOIN TblPinpad AS P ON P.PinpadID_PK = T.PinpadID
  LEFT JOIN TblLookupJnlType AS J ON J.JnlType = T.JnlType
  LEFT JOIN TblLookupCardBIN AS B ON B.CardBIN = T.CardBIN
  LEFT JOIN TblLookupAccountType AS A ON A.AccountType = T.AccountType
  LEFT JOIN TblLookupTxnType AS X ON X.TxnType = T.TxnType
  LEFT JOIN TblLane AS L ON L.LaneID_PK = T.LaneID;

CREATE VIEW QryTxnFilterPage3 AS
SELECT P.TransactionID_PK, T.TerminalID AS TerminalId, T.PinpadID AS PinpadId, T.POSID AS PosID,
  T.ReversalID AS ReversalId, T.CompletionID AS CompletionId, T.Success, T.Completed,
  T.LogonSource, P.JnlDescription, P.STAN, P.BankDateTime, P.ClientDateTime, P.ResponseCode,
  P.TurnaroundTime, P.TxnRef, P.TxnType, P.TxnAmt, P.RefundAmt, P.CashoutAmt, P.TipAmt, P.PAN,
  P.ExpiryDate, P.CardBINDescription, P.AuthCode, P.SettlementDate, P.LaneID,
  P.OriginalReversalSTAN, P.ReceiptPrinted, P.Offline, P.ElapsedTime, P.AccountTypeDescription,
  P.TxnTypeDescription, P.LaneLabel, P.CaID, P.CatID, P.BankCode, P.ResponseCodeGroupID
FROM QryTxnFilterPage2 AS P INNER JOIN TblTransaction AS T ON T.TransactionID_PK = P.TransactionID_PK;
