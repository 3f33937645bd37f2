-- The server store database (PostgreSQL): the procedures that store the store clients' messages,
-- one per message kind, and their helpers. Run after VyrDBSQLSRVSchema.sql and before
-- VyrDBSQLSRVRequests.sql (whose procedures use the helpers here), in the same transaction and
-- under the same layout rules.
--
-- Each procedure does the storage work the embedded database's module does for the same message:
-- it finds the terminal by CaID, CatID and the pinpad's bank code, makes a new client's terminal
-- with its detail rows, stores transactions once, links reversals, advices and completions, and
-- keeps the lane table. A failure to store raises, so the caller's transaction is rolled back and
-- the message answered as a failure; RetCode is 0 whenever the procedure returns.
--
-- Parameters are named with a leading "p" where a column has the same name; their order is the
-- callers' (the module binds them by position), with the values the embedded module takes from
-- the message and the module's settings added at the end.

-- A text key as it is compared: blanks and control characters at the end dropped, case ignored.
CREATE OR REPLACE FUNCTION VyrKey(pText TEXT)
RETURNS CITEXT LANGUAGE sql IMMUTABLE AS $$
  SELECT regexp_replace(pText, '[\x01-\x20]+$', '')::citext
$$;

-- A text without blanks and control characters at either end.
CREATE OR REPLACE FUNCTION VyrTrim(pText TEXT)
RETURNS TEXT LANGUAGE sql IMMUTABLE AS $$
  SELECT regexp_replace(pText, '^[\x01-\x20]+|[\x01-\x20]+$', '', 'g')
$$;

-- The trimmed text read as a 32-bit integer, or pDefault when it is none.
CREATE OR REPLACE FUNCTION VyrIntOf(pText TEXT, pDefault INTEGER)
RETURNS INTEGER LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  trimmed TEXT := VyrTrim(pText);
BEGIN
  IF trimmed !~ '^[-+]?[0-9]{1,10}$' THEN
    RETURN pDefault;
  END IF;
  IF trimmed::BIGINT NOT BETWEEN -2147483648 AND 2147483647 THEN
    RETURN pDefault;
  END IF;
  RETURN trimmed::INTEGER;
END;
$$;

-- Holds a client's terminal, known or not yet made, for the rest of the transaction: its lookup
-- and what follows from it (a new client's terminal and detail rows, a transaction's duplicate
-- check and insert) are then one step for every connection, whichever module or server sent it.
-- The key is the client's CaID, CatID and acquirer as the lookup compares them.
-- A transaction that holds no terminal yet waits for this one; one that holds another already
-- (a module's batch of several clients' commands) does not wait, since two batches could each
-- wait for the other's first: it fails instead, its batch is rolled back and the module runs the
-- batch's commands again, one a transaction, each waiting for its terminal. That keeps batches
-- from waiting on each other's terminals only: a batch's earlier commands that hold no terminal
-- (exception reports, statistics) leave row locks, for which two batches can still wait on each
-- other. PostgreSQL then ends one of them with a deadlock error, and that batch is rolled back
-- and run again in the same way; nothing is lost.
CREATE OR REPLACE FUNCTION VyrLockTerminal(pCaID TEXT, pCatID TEXT, pAcquirer TEXT)
RETURNS VOID LANGUAGE plpgsql AS $$
DECLARE
  -- The terminals' locks keep to a class of their own (the schema's installer locks a single
  -- 64-bit key, a space apart from pairs of 32-bit keys).
  locks CONSTANT INTEGER := 1478921002;
  terminal CONSTANT INTEGER := hashtext(lower(concat_ws(E'\x1F', coalesce(VyrKey(pCaID), ''),
    coalesce(VyrKey(pCatID), ''), coalesce(VyrKey(pAcquirer), ''))));
BEGIN
  IF current_setting('vyr.holds_terminal', TRUE) IS DISTINCT FROM 'on' THEN
    PERFORM pg_advisory_xact_lock(locks, terminal);
    PERFORM set_config('vyr.holds_terminal', 'on', TRUE);
  ELSIF NOT pg_try_advisory_xact_lock(locks, terminal) THEN
    RAISE EXCEPTION 'Terminal busy in another transaction. CaID:[%];CatID:[%];Acquirer:[%];',
      pCaID, pCatID, pAcquirer USING ERRCODE = 'lock_not_available';
  END IF;
END;
$$;

-- The keys of a terminal and of the detail rows it points to, each read from the row itself (a
-- row that is gone reads NULL). A terminal whose pinpad row is gone is still found, after a full
-- match, so that its messages are not taken for a new client's. All NULL when there is none.
-- Every message looks its terminal up: the detail keys are single-row subqueries rather than an
-- eight-table join, and the query is planned once per session (PL/pgSQL keeps its plan).
CREATE OR REPLACE FUNCTION VyrTerminalKeys(pCaID TEXT, pCatID TEXT, pAcquirer TEXT,
  OUT TerminalKey INTEGER, OUT PellixSRVKey INTEGER, OUT PinpadKey INTEGER,
  OUT MerchantKey INTEGER, OUT ActiveXControlKey INTEGER, OUT PellixCLTKey INTEGER,
  OUT VyrCLTKey INTEGER, OUT POSKey INTEGER)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  SELECT t.TerminalID_PK, p.PinpadID_PK,
    (SELECT s.PellixSRVID_PK FROM TblPellixSRV s WHERE s.PellixSRVID_PK = t.PellixSRVID),
    (SELECT m.MerchantID_PK FROM TblMerchant m WHERE m.MerchantID_PK = t.MerchantID),
    (SELECT x.ActiveXControlID_PK FROM TblActiveXControl x
     WHERE x.ActiveXControlID_PK = t.ActiveXControlID),
    (SELECT c.PellixCLTID_PK FROM TblPellixCLT c WHERE c.PellixCLTID_PK = t.PellixCLTID),
    (SELECT v.VyrCLTID_PK FROM TblVyrCLT v WHERE v.VyrCLTID_PK = t.VyrCLTID),
    (SELECT o.POSID_PK FROM TblPOS o WHERE o.POSID_PK = t.POSID)
  INTO TerminalKey, PinpadKey, PellixSRVKey, MerchantKey, ActiveXControlKey, PellixCLTKey,
    VyrCLTKey, POSKey
  FROM TblTerminal t LEFT JOIN TblPinpad p ON p.PinpadID_PK = t.PinpadID
  WHERE t.CaID = VyrKey(pCaID) AND t.CatID = VyrKey(pCatID)
    AND (p.BankCode = VyrKey(pAcquirer) OR p.PinpadID_PK IS NULL)
  ORDER BY p.PinpadID_PK IS NULL, t.TerminalID_PK LIMIT 1;
END;
$$;

-- The keys a transaction is stored with: its terminal, and the terminal's pinpad and POS rows
-- where they still stand (NULL otherwise); all NULL when there is none. The lookup of
-- VyrTerminalKeys without the detail rows a transaction does not need.
CREATE OR REPLACE FUNCTION VyrTransactionKeys(pCaID TEXT, pCatID TEXT, pAcquirer TEXT,
  OUT TerminalKey INTEGER, OUT PinpadKey INTEGER, OUT POSKey INTEGER)
LANGUAGE plpgsql STABLE AS $$
BEGIN
  SELECT t.TerminalID_PK, p.PinpadID_PK,
    (SELECT o.POSID_PK FROM TblPOS o WHERE o.POSID_PK = t.POSID)
  INTO TerminalKey, PinpadKey, POSKey
  FROM TblTerminal t LEFT JOIN TblPinpad p ON p.PinpadID_PK = t.PinpadID
  WHERE t.CaID = VyrKey(pCaID) AND t.CatID = VyrKey(pCatID)
    AND (p.BankCode = VyrKey(pAcquirer) OR p.PinpadID_PK IS NULL)
  ORDER BY p.PinpadID_PK IS NULL, t.TerminalID_PK LIMIT 1;
END;
$$;

-- The terminal of a client, NULL when there is none.
CREATE OR REPLACE FUNCTION VyrTerminalOf(pCaID TEXT, pCatID TEXT, pAcquirer TEXT)
RETURNS INTEGER LANGUAGE sql STABLE AS $$
  SELECT TerminalKey FROM VyrTerminalKeys(pCaID, pCatID, pAcquirer)
$$;

-- The lane of a store client, made when it has none; a changed address is taken over. With
-- pTolmaricMode the lane is numbered and labelled by the address's last part.
CREATE OR REPLACE FUNCTION VyrLaneOf(pVyrCLTName TEXT, pPellixCLTName TEXT, pStoreID INTEGER,
  pPosIP TEXT, pTolmaricMode BOOLEAN)
RETURNS INTEGER LANGUAGE plpgsql AS $$
DECLARE
  lane INTEGER;
  storedIP TEXT;
  digits TEXT := right('000' || regexp_replace(VyrTrim(pPosIP), '^.*\.', ''), 3);
BEGIN
  SELECT LaneID_PK, PosIP INTO lane, storedIP FROM TblLane
  WHERE VyrCLTName = VyrKey(pVyrCLTName) ORDER BY LaneID_PK LIMIT 1;
  IF lane IS NOT NULL THEN
    IF VyrTrim(pPosIP) IS DISTINCT FROM VyrTrim(coalesce(storedIP, '')) THEN
      UPDATE TblLane SET PosIP = pPosIP WHERE LaneID_PK = lane;
    END IF;
    RETURN lane;
  END IF;
  INSERT INTO TblLane (PellixCLTName, VyrCLTName, PosIP, StoreID, LaneNumber, LaneLabel)
  VALUES (pPellixCLTName, VyrKey(pVyrCLTName), pPosIP, pStoreID,
    CASE WHEN pTolmaricMode THEN VyrIntOf(digits, 0) ELSE 0 END,
    CASE WHEN pTolmaricMode THEN 'Lane ' || digits ELSE pVyrCLTName END)
  RETURNING LaneID_PK INTO lane;
  RETURN lane;
END;
$$;

-- A new pinpad row for a bank code (every new terminal gets its own), with the bank and its
-- response-code group made when they are new.
CREATE OR REPLACE FUNCTION VyrAddPinpad(pSoftwareVersion TEXT, pHardwareID TEXT,
  pBankDescription TEXT, pBankCode TEXT, pPPID TEXT)
RETURNS INTEGER LANGUAGE plpgsql AS $$
DECLARE
  code CITEXT := VyrKey(pBankCode);
  grp INTEGER;
  pinpad INTEGER;
BEGIN
  INSERT INTO TblBank (BankCode, Name) VALUES (code, pBankDescription) ON CONFLICT DO NOTHING;
  SELECT ResponseCodeGroupID_PK INTO grp FROM TblResponseCodeGroup WHERE Acquirer = code
  ORDER BY ResponseCodeGroupID_PK LIMIT 1;
  IF grp IS NULL THEN
    INSERT INTO TblResponseCodeGroup (Acquirer) VALUES (code) RETURNING ResponseCodeGroupID_PK
    INTO grp;
  END IF;
  INSERT INTO TblPinpad (BankCode, PPID, SoftwareVersion, HardwareID, ResponseCodeGroupID)
  VALUES (code, VyrTrim(pPPID), VyrTrim(pSoftwareVersion), VyrTrim(pHardwareID), grp)
  RETURNING PinpadID_PK INTO pinpad;
  RETURN pinpad;
END;
$$;

-- A new client's terminal with a row of its own in each detail table.
CREATE OR REPLACE FUNCTION VyrCreateTerminal(pCaID TEXT, pCatID TEXT, pAcquirer TEXT,
  pVyrCLTName TEXT, pPellixCLTName TEXT, pPosIP TEXT, pPPID TEXT, pHardwareID TEXT,
  pSoftwareVersion TEXT, pBankDescription TEXT, pCurrentlyOnline BOOLEAN,
  pMaintainLaneTable BOOLEAN, pTolmaricMode BOOLEAN)
RETURNS INTEGER LANGUAGE plpgsql AS $$
DECLARE
  control INTEGER;
  merchant INTEGER;
  vyrCLT INTEGER;
  pellixCLT INTEGER;
  pos INTEGER;
  pellixSRV INTEGER;
  lane INTEGER;
  pinpad INTEGER;
  terminal INTEGER;
BEGIN
  INSERT INTO TblActiveXControl DEFAULT VALUES RETURNING ActiveXControlID_PK INTO control;
  INSERT INTO TblMerchant (CaID) VALUES (VyrKey(pCaID)) RETURNING MerchantID_PK INTO merchant;
  INSERT INTO TblVyrCLT (VyrCLTName) VALUES (VyrKey(pVyrCLTName)) RETURNING VyrCLTID_PK
  INTO vyrCLT;
  INSERT INTO TblPellixCLT DEFAULT VALUES RETURNING PellixCLTID_PK INTO pellixCLT;
  INSERT INTO TblPOS (StoreID)
  VALUES ((SELECT StoreID FROM TblDefaults ORDER BY DefaultsID_PK LIMIT 1))
  RETURNING POSID_PK INTO pos;
  INSERT INTO TblPellixSRV DEFAULT VALUES RETURNING PellixSRVID_PK INTO pellixSRV;
  IF pMaintainLaneTable THEN
    lane := VyrLaneOf(pVyrCLTName, pPellixCLTName, NULL, pPosIP, pTolmaricMode);
  END IF;
  pinpad := VyrAddPinpad(pSoftwareVersion, pHardwareID, pBankDescription, pAcquirer, pPPID);
  INSERT INTO TblTerminal (LaneID, MerchantID, PellixSRVID, PinpadID, POSID, VyrCLTID,
    PellixCLTID, ActiveXControlID, CurrentlyOnline, CurrentSoftwareVersionID, CaID, CatID,
    InsertionDateTime)
  VALUES (lane, merchant, pellixSRV, pinpad, pos, vyrCLT, pellixCLT, control, pCurrentlyOnline,
    (SELECT max(CurrentVersionsID_PK) FROM TblCurrentVersions), VyrKey(pCaID), VyrKey(pCatID),
    localtimestamp(3))
  RETURNING TerminalID_PK INTO terminal;
  RETURN terminal;
END;
$$;

-- A connect message: a new client gets its terminal (made once, however many connections send
-- its first messages at once); a known one its pinpad details, its lane, CurrentlyOnline true,
-- and its Pellix-Server's clients, routes, links and lines are dropped.
CREATE OR REPLACE FUNCTION StpUTDOthConnectMsg(INOUT Ident INTEGER, INOUT RetCode INTEGER,
  pCaID TEXT, pCatID TEXT, pAcquirer TEXT, pPPID TEXT, pPinpadHardwareID TEXT,
  pPinpadSWVersion TEXT, pPellixSRVChanged BOOLEAN, pCurrentlyOnline BOOLEAN,
  pVyrCLTName TEXT, pMaintainLaneTable BOOLEAN, pBankDescription TEXT, pPellixCLTName TEXT,
  pVyrCLTIpAddress TEXT, pTolmaricMode BOOLEAN)
LANGUAGE plpgsql AS $$
DECLARE
  k RECORD;
BEGIN
  PERFORM VyrLockTerminal(pCaID, pCatID, pAcquirer);
  SELECT * INTO k FROM VyrTerminalKeys(pCaID, pCatID, pAcquirer);
  Ident := 0;
  RetCode := 0;
  IF k.TerminalKey IS NULL THEN
    PERFORM VyrCreateTerminal(pCaID, pCatID, pAcquirer, pVyrCLTName, pPellixCLTName,
      pVyrCLTIpAddress, pPPID, pPinpadHardwareID, pPinpadSWVersion, pBankDescription,
      pCurrentlyOnline, pMaintainLaneTable, pTolmaricMode);
    RETURN;
  END IF;
  UPDATE TblPinpad SET SoftwareVersion = pPinpadSWVersion, HardwareID = pPinpadHardwareID,
    PPID = pPPID
  WHERE PinpadID_PK = k.PinpadKey;
  IF pMaintainLaneTable THEN
    UPDATE TblTerminal
    SET LaneID = VyrLaneOf(pVyrCLTName, pPellixCLTName, NULL, pVyrCLTIpAddress, pTolmaricMode)
    WHERE TerminalID_PK = k.TerminalKey;
  END IF;
  UPDATE TblTerminal SET CurrentlyOnline = TRUE WHERE TerminalID_PK = k.TerminalKey;
  IF k.PellixSRVKey IS NOT NULL THEN
    DELETE FROM TblPellixSRVClient WHERE PellixSRVID = k.PellixSRVKey;
    DELETE FROM TblPellixSRVRoute WHERE PellixSRVID = k.PellixSRVKey;
    DELETE FROM TblPellixSRVLink WHERE PellixSRVID = k.PellixSRVKey;
    DELETE FROM TblPellixSRVLine WHERE PellixSRVID = k.PellixSRVKey;
  END IF;
END;
$$;

-- A transaction, stored once: the same terminal, STAN, bank and client times, journal type and
-- reference make a duplicate (a value not given never matches). A client not known yet gets its
-- terminal first. The terminal is held from its lookup on, so a sale sent again on another
-- connection meanwhile waits and is then found. A successful reversal, advice or completion is
-- linked to the transaction it refers to. Ident -1.
CREATE OR REPLACE FUNCTION StpATXOthAddTransaction(pCatID TEXT, pCaID TEXT, pAcquirer TEXT,
  INOUT Ident INTEGER, INOUT RetCode INTEGER, pJnlType TEXT, pMerchantNumber TEXT,
  pSTAN INTEGER, pBankDateTime TIMESTAMP, pClientDateTime TIMESTAMP, pResponseCode TEXT,
  pTurnaroundTime INTEGER, pTxnRef TEXT, pTxnAmt DOUBLE PRECISION, pRefundAmt DOUBLE PRECISION,
  pCashoutAmt DOUBLE PRECISION, pTipAmt DOUBLE PRECISION, pPAN BIGINT, pExpiryDate TEXT,
  pCardBIN INTEGER, pAuthCode TEXT, pSettlementDate TIMESTAMP, pAccountType TEXT, pTxnType TEXT,
  pOriginalReversalSTAN INTEGER, pSoftwareVersion TEXT, pPPID TEXT, pOffline BOOLEAN,
  pReceiptPrinted BOOLEAN, pPayPassCardRead BOOLEAN, pElapsedTime INTEGER, pSuccess BOOLEAN,
  pCompleted BOOLEAN, pLogonSource INTEGER, pTrack2 TEXT, pMaintainLaneTable BOOLEAN,
  pTolmaricMode BOOLEAN, pVyrCLTName TEXT, pPellixCLTName TEXT, pVyrCLTIpAddress TEXT,
  pBankDescription TEXT, pPinpadPPID TEXT)
LANGUAGE plpgsql AS $$
DECLARE
  k RECORD;
  lane INTEGER;
  newID INTEGER;
  original RECORD;
BEGIN
  Ident := -1;
  RetCode := 0;
  IF coalesce(VyrTrim(pCaID), '') = '' AND coalesce(VyrTrim(pCatID), '') = '' THEN
    RETURN;
  END IF;
  PERFORM VyrLockTerminal(pCaID, pCatID, pAcquirer);
  SELECT * INTO k FROM VyrTransactionKeys(pCaID, pCatID, pAcquirer);
  IF k.TerminalKey IS NULL THEN
    -- The terminal is made as a connect request makes it, from trimmed items; the transaction is
    -- stored as sent, like every other, so that its resend is known.
    PERFORM VyrCreateTerminal(VyrTrim(pCaID), VyrTrim(pCatID), VyrTrim(pAcquirer),
      VyrTrim(pVyrCLTName), VyrTrim(pPellixCLTName), VyrTrim(pVyrCLTIpAddress),
      VyrTrim(pPinpadPPID), VyrTrim(pPPID), VyrTrim(pSoftwareVersion), VyrTrim(pBankDescription),
      FALSE, pMaintainLaneTable, pTolmaricMode);
    SELECT * INTO k FROM VyrTransactionKeys(pCaID, pCatID, pAcquirer);
  END IF;
  IF EXISTS (SELECT 1 FROM TblTransaction WHERE TerminalID = k.TerminalKey
      AND STAN = NULLIF(pSTAN, 0) AND BankDateTime = pBankDateTime
      AND ClientDateTime = pClientDateTime AND JnlType = pJnlType AND TxnRef = pTxnRef) THEN
    RETURN;
  END IF;
  IF pMaintainLaneTable THEN
    SELECT VyrLaneOf(coalesce(o.VyrCLTName, ''), coalesce(o.PellixCLTName, ''), o.StoreID,
      coalesce(o.PosIp, ''), pTolmaricMode)
    INTO lane FROM TblPOS o JOIN TblTerminal t ON t.POSID = o.POSID_PK
    WHERE t.TerminalID_PK = k.TerminalKey;
  END IF;
  INSERT INTO TblTransaction (TerminalID, JnlType, MerchantNumber, STAN, BankDateTime,
    ClientDateTime, ResponseCode, TurnaroundTime, TxnRef, TxnAmt, RefundAmt, CashoutAmt, TipAmt,
    PAN, ExpiryDate, CardBIN, AuthCode, SettlementDate, AccountType, TxnType,
    OriginalReversalSTAN, PinpadID, POSID, Offline, ReceiptPrinted, PayPassCardRead, ElapsedTime,
    Completed, Success, LogonSource, LaneID, InsertionDateTime, Track2)
  VALUES (k.TerminalKey, pJnlType, pMerchantNumber, pSTAN, pBankDateTime, pClientDateTime,
    pResponseCode, pTurnaroundTime, pTxnRef, pTxnAmt, pRefundAmt, pCashoutAmt, pTipAmt, pPAN,
    pExpiryDate, pCardBIN, pAuthCode, pSettlementDate, pAccountType, pTxnType,
    pOriginalReversalSTAN, k.PinpadKey, k.POSKey, pOffline, pReceiptPrinted, pPayPassCardRead,
    pElapsedTime, pCompleted, pSuccess, pLogonSource, lane, localtimestamp(3), pTrack2)
  RETURNING TransactionID_PK INTO newID;
  IF NOT pSuccess THEN
    RETURN;
  END IF;
  IF pJnlType = 'R' THEN
    SELECT TransactionID_PK INTO original FROM TblTransaction
    WHERE TerminalID = k.TerminalKey AND STAN = pOriginalReversalSTAN
      AND TransactionID_PK <> newID
    ORDER BY TransactionID_PK LIMIT 1;
    IF FOUND THEN
      UPDATE TblTransaction SET ReversalID = original.TransactionID_PK
      WHERE TransactionID_PK = newID;
      UPDATE TblTransaction SET ReversalID = newID
      WHERE TransactionID_PK = original.TransactionID_PK;
    END IF;
  ELSIF upper(pJnlType) = 'V' THEN
    SELECT TransactionID_PK, CardBIN, AccountType INTO original FROM TblTransaction
    WHERE TerminalID = k.TerminalKey AND Completed = FALSE AND Offline = TRUE AND JnlType = 'M'
      AND TxnAmt = pTxnAmt AND RefundAmt = pRefundAmt AND CashoutAmt = pCashoutAmt
      AND PAN = pPAN AND ExpiryDate = pExpiryDate AND TransactionID_PK <> newID
    ORDER BY TransactionID_PK LIMIT 1;
    IF FOUND THEN
      UPDATE TblTransaction SET CompletionID = newID, SettlementDate = pSettlementDate,
        Completed = TRUE, Track2 = NULL
      WHERE TransactionID_PK = original.TransactionID_PK;
      UPDATE TblTransaction SET CompletionID = original.TransactionID_PK,
        CardBIN = original.CardBIN, AccountType = original.AccountType, Track2 = NULL
      WHERE TransactionID_PK = newID;
    END IF;
  ELSIF upper(pJnlType) = 'L' THEN
    SELECT TransactionID_PK INTO original FROM TblTransaction
    WHERE TerminalID = k.TerminalKey AND (Offline = TRUE OR JnlType = 'A') AND PAN = pPAN
      AND ExpiryDate = pExpiryDate AND AuthCode = pAuthCode AND TransactionID_PK <> newID
    ORDER BY TransactionID_PK LIMIT 1;
    IF FOUND THEN
      UPDATE TblTransaction SET CompletionID = original.TransactionID_PK
      WHERE TransactionID_PK = newID;
      UPDATE TblTransaction SET CompletionID = newID
      WHERE TransactionID_PK = original.TransactionID_PK;
    END IF;
  END IF;
END;
$$;

-- An exception of a known terminal is stored; one of an unknown client is left out. Ident -1.
CREATE OR REPLACE FUNCTION StpAEXOthAddException(INOUT Ident INTEGER, INOUT RetCode INTEGER,
  pCatID TEXT, pCaID TEXT, pAcquirer TEXT, pExceptionNumber INTEGER,
  pExceptionDateTime TIMESTAMP)
LANGUAGE plpgsql AS $$
DECLARE
  terminal INTEGER := VyrTerminalOf(pCaID, pCatID, pAcquirer);
BEGIN
  Ident := -1;
  RetCode := 0;
  IF terminal IS NOT NULL THEN
    INSERT INTO TblException (TerminalID, ExceptionNumber, ExceptionDateTime)
    VALUES (terminal, pExceptionNumber, pExceptionDateTime);
  END IF;
END;
$$;

-- Pellix-Client statistics: the control's version, the Pellix-Server's status and version, and
-- the Pellix-Client row: all of it after a power-on count, else only its two status columns.
CREATE OR REPLACE FUNCTION StpUTDOthPellixCLTStatsMsg(INOUT RetCode INTEGER, pCatID TEXT,
  pCaID TEXT, pAcquirer TEXT, pNumOfPowerOns INTEGER, pNumOfTransactions INTEGER,
  pNumOfLogons INTEGER, pNumOfSettlements INTEGER, pNumOfReversals INTEGER,
  pNumOfMSRReads INTEGER, pNumOfDuplicateRcptRequests INTEGER, pDEZRcptFilename TEXT,
  pEFTJNLFilename TEXT, pPrinterName TEXT, pCOMPort TEXT, pAnimationBoxEnabled BOOLEAN,
  pActiveXVersionNumber TEXT, pPellixCLTVersionNumber TEXT, pPellixSRVVersionNumber TEXT,
  pPellixSRVStatus BOOLEAN, pPellixSRVDialStatus TEXT, pPellixSRVExtendedStatus TEXT,
  pPinpadStatus BOOLEAN, pOSVersion TEXT, pTraceOptions TEXT, pTraceName TEXT,
  pTraceAppend BOOLEAN, pTraceSave BOOLEAN, pTraceLimit INTEGER, pTaskBarIconState BOOLEAN,
  pClientID TEXT, pPellixSRVPort INTEGER, pPellixSRVIpAddress TEXT, pPinpadAcquirer TEXT,
  pAutoDismiss BOOLEAN, pDisplayDialog BOOLEAN, pPurgeJnlHistoryDays INTEGER)
LANGUAGE plpgsql AS $$
DECLARE
  k RECORD;
BEGIN
  SELECT * INTO k FROM VyrTerminalKeys(pCaID, pCatID, pAcquirer);
  RetCode := 0;
  UPDATE TblActiveXControl SET VersionNumber = pActiveXVersionNumber
  WHERE ActiveXControlID_PK = k.ActiveXControlKey;
  UPDATE TblPellixSRV SET PellixSRVStatus = pPellixSRVStatus,
    VersionNumber = pPellixSRVVersionNumber
  WHERE PellixSRVID_PK = k.PellixSRVKey;
  IF coalesce(pNumOfPowerOns, 0) = 0 THEN
    UPDATE TblPellixCLT SET PellixCLTStatus = FALSE, PINpadStatus = pPinpadStatus
    WHERE PellixCLTID_PK = k.PellixCLTKey;
    RETURN;
  END IF;
  UPDATE TblPellixCLT SET PellixCLTStatus = TRUE, PINpadStatus = pPinpadStatus,
    NumOfPowerOns = pNumOfPowerOns, NumOfTransactions = pNumOfTransactions,
    NumOfLogons = pNumOfLogons, NumOfSettlements = pNumOfSettlements,
    NumOfReversals = pNumOfReversals, NumOfMSRReads = pNumOfMSRReads,
    NumOfDuplicateRcptRequests = pNumOfDuplicateRcptRequests,
    DEZRcptFilename = pDEZRcptFilename, EFTJNLFilename = pEFTJNLFilename,
    PrinterName = pPrinterName, COMPort = pCOMPort, AnimationBoxEnabled = pAnimationBoxEnabled,
    VersionNumber = pPellixCLTVersionNumber, OSVersion = pOSVersion,
    TraceOptions = pTraceOptions, TraceName = pTraceName, TraceAppend = pTraceAppend,
    TraceSave = pTraceSave, TraceLimit = pTraceLimit, TaskBarIconState = pTaskBarIconState,
    ClientID = pClientID, PellixSRVPort = pPellixSRVPort,
    PellixSRVIpAddress = pPellixSRVIpAddress, PinpadAcquirer = pPinpadAcquirer,
    AutoDismiss = pAutoDismiss, DisplayDialog = pDisplayDialog,
    PurgeJournalHistoryDays = pPurgeJnlHistoryDays::TEXT
  WHERE PellixCLTID_PK = k.PellixCLTKey;
END;
$$;

-- Store-client statistics: the POS row (its Pellix-Client name only when one is present, a NULL
-- name) and the store-client row.
CREATE OR REPLACE FUNCTION StpUTDOthVyrCLTStatsMsg(INOUT RetCode INTEGER, pCatID TEXT,
  pCaID TEXT, pAcquirer TEXT, pConnectionCount INTEGER, pBatchMode BOOLEAN,
  pBatchStartTime TEXT, pBatchTimeInterval TEXT, pBatchTimeMethod INTEGER,
  pBatchTimeoutInterval INTEGER, pVyrSRVPort TEXT, pVyrSRVIpAddress TEXT,
  pConnectOnStartup BOOLEAN, pVyrCLTName TEXT, pVyrCLTNameLocation INTEGER,
  pVyrCLTIpAddress TEXT, pPellixCLTName TEXT, pVyrCLTVersion TEXT)
LANGUAGE plpgsql AS $$
DECLARE
  k RECORD;
BEGIN
  SELECT * INTO k FROM VyrTerminalKeys(pCaID, pCatID, pAcquirer);
  RetCode := 0;
  UPDATE TblPOS SET VyrCLTName = pVyrCLTName, PosIp = pVyrCLTIpAddress,
    PellixCLTName = CASE WHEN pPellixCLTName IS NULL THEN PellixCLTName ELSE pPellixCLTName END
  WHERE POSID_PK = k.POSKey;
  UPDATE TblVyrCLT SET VyrCLTName = pVyrCLTName, VyrCLTNameLocation = pVyrCLTNameLocation,
    ConnectionCount = pConnectionCount, BatchMode = pBatchMode,
    BatchStartTime = VyrIntOf(pBatchStartTime, 0),
    BatchTimeInterval = VyrIntOf(pBatchTimeInterval, 0), BatchTimeMethod = pBatchTimeMethod,
    BatchTimeoutInterval = pBatchTimeoutInterval, VyrSRVPort = VyrIntOf(pVyrSRVPort, NULL),
    VyrSRVIpAddress = pVyrSRVIpAddress, ConnectOnStartup = pConnectOnStartup,
    VyrCLTVersion = pVyrCLTVersion
  WHERE VyrCLTID_PK = k.VyrCLTKey;
END;
$$;

-- Terminal status: the merchant's name and address and the pinpad's description.
CREATE OR REPLACE FUNCTION StpUTDOthDEZStatsMsg(INOUT RetCode INTEGER, pCatID TEXT, pCaID TEXT,
  pAcquirer TEXT, pBankDescription TEXT, pSettlementOptions TEXT, pHardwareType TEXT,
  pHardwareVersion TEXT, pPPID TEXT, pHardwareID TEXT, pSoftwareVersion TEXT, pNII TEXT,
  pAIIC TEXT, pTxnTimeout TEXT, pKVC TEXT, pSAFCount TEXT, pRetailerNameAndAddress TEXT,
  pOptionsFlags TEXT, pTippingFlag BOOLEAN, pPreAuthFlag BOOLEAN, pCompletionsFlag BOOLEAN,
  pCashoutFlag BOOLEAN, pRefundFlag BOOLEAN, pBalanceEnquiriesFlag BOOLEAN,
  pDepositsFlag BOOLEAN, pVoucherEntryFlag BOOLEAN, pMOTOTransactionsFlag BOOLEAN,
  pAutoCompletionsFlag BOOLEAN, pElectronicFallbackFlag BOOLEAN, pEMVFlag BOOLEAN,
  pTrainingModeFlag BOOLEAN, pStandInCreditCardLimit DOUBLE PRECISION,
  pStandInDebitCardLimit DOUBLE PRECISION, pMaxNumberOfStandinTxns INTEGER,
  pKeyHandlingScheme TEXT, pMaxCashoutLimit DOUBLE PRECISION, pMaxRefundLimit DOUBLE PRECISION,
  pCurrentCPATVersion TEXT, pCurrentNameTableVersion TEXT, pTerminalCommsType TEXT,
  pCardMisReadCount INTEGER, pNumberMemoryPages INTEGER, pNumberFreeMemoryPages INTEGER,
  pDEZTerminalType TEXT, pNumberAppsInTerminal INTEGER, pNumberLinesOnTerminalDisplay INTEGER,
  pHardwareInceptionDate TIMESTAMP)
LANGUAGE plpgsql AS $$
DECLARE
  k RECORD;
BEGIN
  SELECT * INTO k FROM VyrTerminalKeys(pCaID, pCatID, pAcquirer);
  RetCode := 0;
  UPDATE TblMerchant SET RetailerNameAndAddress = pRetailerNameAndAddress
  WHERE MerchantID_PK = k.MerchantKey;
  UPDATE TblPinpad SET BankCode = pAcquirer, PPID = pPPID, HardwareID = pHardwareID,
    SoftwareVersion = pSoftwareVersion, NII = pNII, AIIC = pAIIC, TxnTimeout = pTxnTimeout,
    KVC = pKVC, SAFCount = VyrIntOf(pSAFCount, NULL), OptionsFlags = pOptionsFlags,
    TippingFlag = pTippingFlag, PreAuthFlag = pPreAuthFlag, CompletionsFlag = pCompletionsFlag,
    CashoutFlag = pCashoutFlag, RefundFlag = pRefundFlag,
    BalanceEnquiriesFlag = pBalanceEnquiriesFlag, DepositsFlag = pDepositsFlag,
    VoucherEntryFlag = pVoucherEntryFlag, MOTOTransactionsFlag = pMOTOTransactionsFlag,
    AutoCompletionsFlag = pAutoCompletionsFlag, ElectronicFallbackFlag = pElectronicFallbackFlag,
    EMVFlag = pEMVFlag, TrainingModeFlag = pTrainingModeFlag,
    StandInCreditCardLimit = pStandInCreditCardLimit,
    StandInDebitCardLimit = pStandInDebitCardLimit,
    MaxNumberOfStandinTxns = pMaxNumberOfStandinTxns, KeyHandlingScheme = pKeyHandlingScheme,
    MaxCashoutLimit = pMaxCashoutLimit, MaxRefundLimit = pMaxRefundLimit,
    CurrentCPATVersion = pCurrentCPATVersion, CurrentNameTableVersion = pCurrentNameTableVersion,
    TerminalCommsType = pTerminalCommsType, CardMisReadCount = pCardMisReadCount,
    NumberMemoryPages = pNumberMemoryPages, NumberFreeMemoryPages = pNumberFreeMemoryPages,
    DEZTerminalType = pDEZTerminalType, NumberAppsInTerminal = pNumberAppsInTerminal,
    NumberLinesOnTerminalDisplay = pNumberLinesOnTerminalDisplay,
    HardwareInceptionDate = pHardwareInceptionDate, Status = NULL,
    SettlementOptions = pSettlementOptions, HardwareType = pHardwareType,
    HardwareVersion = pHardwareVersion
  WHERE PinpadID_PK = k.PinpadKey;
END;
$$;

-- A Pellix-Server link of the client's Pellix-Server. Ident 0.
CREATE OR REPLACE FUNCTION StpUTDOthInsertPellixSRVLink(pCatID TEXT, pCaID TEXT,
  pAcquirer TEXT, INOUT Ident INTEGER, INOUT RetCode INTEGER, pName TEXT, pStatus TEXT)
LANGUAGE plpgsql AS $$
DECLARE
  pellixSRV INTEGER := (VyrTerminalKeys(pCaID, pCatID, pAcquirer)).PellixSRVKey;
BEGIN
  Ident := 0;
  RetCode := 0;
  IF pellixSRV IS NOT NULL THEN
    INSERT INTO TblPellixSRVLink (PellixSRVID, Name, Status) VALUES (pellixSRV, pName, pStatus);
  END IF;
END;
$$;

-- A Pellix-Server route (one call per route). Ident 0.
CREATE OR REPLACE FUNCTION StpUTDOthInsertPellixSRVRoute(pCatID TEXT, pCaID TEXT,
  pAcquirer TEXT, INOUT Ident INTEGER, INOUT RetCode INTEGER, pName TEXT, pClientID TEXT,
  pHostID TEXT, pLinkName TEXT)
LANGUAGE plpgsql AS $$
DECLARE
  pellixSRV INTEGER := (VyrTerminalKeys(pCaID, pCatID, pAcquirer)).PellixSRVKey;
BEGIN
  Ident := 0;
  RetCode := 0;
  IF pellixSRV IS NOT NULL THEN
    INSERT INTO TblPellixSRVRoute (PellixSRVID, Name, ClientID, HostID, LinkName)
    VALUES (pellixSRV, pName, pClientID, pHostID, pLinkName);
  END IF;
END;
$$;

-- A Pellix-Server line with its properties. Ident 0.
CREATE OR REPLACE FUNCTION StpUTDOthInsertPellixSRVLine(pCatID TEXT, pCaID TEXT, pAcquirer TEXT,
  INOUT Ident INTEGER, INOUT RetCode INTEGER, pLinkName TEXT, pName TEXT, pType TEXT,
  pStatus TEXT, pPriority TEXT, pEnabled BOOLEAN, pPhoneNumber TEXT, pCOMPort TEXT,
  pHangup BOOLEAN, pQuickConnect BOOLEAN, pBlindDial BOOLEAN, pLeasedLine BOOLEAN,
  pNACSignon BOOLEAN, pAudibleConnect BOOLEAN, pTAPI BOOLEAN, pStopRAS BOOLEAN,
  pFillPollsNumber INTEGER, pPollAddress INTEGER, pCarrierWaitInterval INTEGER,
  pTimeout INTEGER, pHeaderType INTEGER, pNII TEXT, pNIIFromMsg TEXT, pPOSAME TEXT,
  pHostAddress TEXT, pHostServerAddress TEXT, pHostServerPort INTEGER, pAutoStart BOOLEAN,
  pPVC BOOLEAN, pSVC BOOLEAN, pX25Host TEXT, pReverse BOOLEAN, pPacketSize TEXT,
  pIdleTimer BOOLEAN, pIdleTime TEXT, pCUDValue TEXT)
LANGUAGE plpgsql AS $$
DECLARE
  pellixSRV INTEGER := (VyrTerminalKeys(pCaID, pCatID, pAcquirer)).PellixSRVKey;
BEGIN
  Ident := 0;
  RetCode := 0;
  IF pellixSRV IS NULL THEN
    RETURN;
  END IF;
  INSERT INTO TblPellixSRVLine (PellixSRVID, LinkName, Name, Type, Status, Priority, Enabled,
    PhoneNumber, COMPort, Hangup, QuickConnect, BlindDial, LeasedLine, NACSignon, AudibleConnect,
    TAPI, StopRAS, FillPollsNumber, PollAddress, CarrierWaitInterval, Timeout, HeaderType, NII,
    NIIFromMsg, POSAME, HostAddress, HostServerAddress, HostServerPort, AutoStart, PVC, SVC,
    X25Host, Reverse, PacketSize, IdleTimer, IdleTime, CUDValue)
  VALUES (pellixSRV, pLinkName, pName, pType, pStatus, pPriority, pEnabled, pPhoneNumber,
    pCOMPort, pHangup, pQuickConnect, pBlindDial, pLeasedLine, pNACSignon, pAudibleConnect, pTAPI,
    pStopRAS, pFillPollsNumber::TEXT, pPollAddress::TEXT, pCarrierWaitInterval::TEXT, pTimeout,
    pHeaderType::TEXT, pNII, VyrTrim(pNIIFromMsg) = '1', VyrTrim(pPOSAME) = '1', pHostAddress,
    pHostServerAddress, pHostServerPort, pAutoStart, pPVC, pSVC, pX25Host, pReverse, pPacketSize,
    pIdleTimer, pIdleTime, pCUDValue);
END;
$$;

-- A client of the Pellix-Server (one call per client). Ident 0.
CREATE OR REPLACE FUNCTION StpUTDOthInsertPellixSRVClient(pCatID TEXT, pCaID TEXT,
  pAcquirer TEXT, INOUT Ident INTEGER, INOUT RetCode INTEGER, pClientID TEXT, pStatus TEXT,
  pAddress TEXT, pTxCount INTEGER, pRxCount INTEGER)
LANGUAGE plpgsql AS $$
DECLARE
  pellixSRV INTEGER := (VyrTerminalKeys(pCaID, pCatID, pAcquirer)).PellixSRVKey;
BEGIN
  Ident := 0;
  RetCode := 0;
  IF pellixSRV IS NOT NULL THEN
    INSERT INTO TblPellixSRVClient (PellixSRVID, ClientID, Status, Address, TxCount, RxCount)
    VALUES (pellixSRV, pClientID, pStatus, pAddress, pTxCount, pRxCount);
  END IF;
END;
$$;

-- The Pellix-Server's statistics; its status is left as stored.
CREATE OR REPLACE FUNCTION StpUTDOthInsertPellixSRVStats(pCatID TEXT, pCaID TEXT,
  pAcquirer TEXT, INOUT RetCode INTEGER, pName TEXT, pVersionNumber TEXT,
  pCurrentTxnPerSecCount INTEGER, pAverageTxnPerSecCount INTEGER, pPeakTxnPerSecCount INTEGER,
  pCurrentClientCount INTEGER, pPeakClientCount INTEGER, pTxnTransmittedCount INTEGER,
  pTxnReceivedCount INTEGER, pTxDiscardCount INTEGER, pRxDiscardCount INTEGER,
  pTxnQueuedCount INTEGER, pPeakTxnQueuedCount INTEGER, pRouteCount INTEGER,
  pLinkCount INTEGER, pLineCount INTEGER, pStartTime TEXT)
LANGUAGE plpgsql AS $$
DECLARE
  pellixSRV INTEGER := (VyrTerminalKeys(pCaID, pCatID, pAcquirer)).PellixSRVKey;
BEGIN
  RetCode := 0;
  UPDATE TblPellixSRV SET Name = pName, VersionNumber = pVersionNumber,
    CurrentTxnPerSecCount = pCurrentTxnPerSecCount,
    AverageTxnPerSecCount = pAverageTxnPerSecCount, PeakTxnPerSecCount = pPeakTxnPerSecCount,
    CurrentClientCount = pCurrentClientCount, PeakClientCount = pPeakClientCount,
    TxnTransmittedCount = pTxnTransmittedCount, TxnReceivedCount = pTxnReceivedCount,
    TxDiscardCount = pTxDiscardCount, RxDiscardCount = pRxDiscardCount,
    TxnQueuedCount = pTxnQueuedCount, PeakTxnQueuedCount = pPeakTxnQueuedCount,
    RouteCount = pRouteCount, LinkCount = pLinkCount, LineCount = pLineCount,
    StartTime = pStartTime
  WHERE PellixSRVID_PK = pellixSRV;
END;
$$;
