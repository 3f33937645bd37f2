-- The procedures data requests call by name (PostgreSQL), installed after VyrDBSQLSRVSchema.sql
-- in the same transaction and under the same rules: every statement leaves an object that is
-- already current untouched, and the file is split as that one is.
--
-- Row-returning procedures are functions returning a table whose columns carry the names the
-- callers read; the others are procedures. A client is found by VyrTerminalOf, so keys compare
-- without case and without trailing blanks, as the message procedures do.

-- Deletes a terminal, its transactions and exceptions, and the detail rows it points to that no
-- other terminal points to. A key without a terminal row deletes nothing.
CREATE OR REPLACE PROCEDURE VyrDeleteTerminal(pTerminalID INTEGER)
LANGUAGE plpgsql AS $$
DECLARE
  t TblTerminal%ROWTYPE;
BEGIN
  DELETE FROM TblTerminal WHERE TerminalID_PK = pTerminalID RETURNING * INTO t;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  DELETE FROM TblTransaction WHERE TerminalID = pTerminalID;
  DELETE FROM TblException WHERE TerminalID = pTerminalID;
  DELETE FROM TblActiveXControl WHERE ActiveXControlID_PK = t.ActiveXControlID
    AND NOT EXISTS (SELECT 1 FROM TblTerminal WHERE ActiveXControlID = t.ActiveXControlID);
  DELETE FROM TblPellixCLT WHERE PellixCLTID_PK = t.PellixCLTID
    AND NOT EXISTS (SELECT 1 FROM TblTerminal WHERE PellixCLTID = t.PellixCLTID);
  DELETE FROM TblPellixSRV WHERE PellixSRVID_PK = t.PellixSRVID
    AND NOT EXISTS (SELECT 1 FROM TblTerminal WHERE PellixSRVID = t.PellixSRVID);
  DELETE FROM TblVyrCLT WHERE VyrCLTID_PK = t.VyrCLTID
    AND NOT EXISTS (SELECT 1 FROM TblTerminal WHERE VyrCLTID = t.VyrCLTID);
  DELETE FROM TblMerchant WHERE MerchantID_PK = t.MerchantID
    AND NOT EXISTS (SELECT 1 FROM TblTerminal WHERE MerchantID = t.MerchantID);
  DELETE FROM TblPinpad WHERE PinpadID_PK = t.PinpadID
    AND NOT EXISTS (SELECT 1 FROM TblTerminal WHERE PinpadID = t.PinpadID);
  DELETE FROM TblPOS WHERE POSID_PK = t.POSID
    AND NOT EXISTS (SELECT 1 FROM TblTerminal WHERE POSID = t.POSID);
END;
$$;

-- Every terminal with the names the client list loads from.
CREATE OR REPLACE FUNCTION StpRCTSelANTerminalPinpad()
RETURNS TABLE ("VyrCLTName" CITEXT, "PellixCLTName" CITEXT, "CatID" CITEXT, "CaID" CITEXT,
  "AcquirerName" CITEXT, "Acquirer" CITEXT, "CurrentlyOnline" BOOLEAN, "SoftwareVersion" CITEXT,
  "PinpadHardwareID" CITEXT, "PosIp" CITEXT, "StoreName" CITEXT, "StoreID_PK" INTEGER)
LANGUAGE sql STABLE AS $$
  SELECT v.VyrCLTName, o.PellixCLTName, t.CatID, t.CaID, b.Name, p.BankCode, t.CurrentlyOnline,
    p.SoftwareVersion, p.HardwareID, o.PosIp, s.Name, s.StoreID_PK
  FROM TblTerminal t
    LEFT JOIN TblPinpad p ON p.PinpadID_PK = t.PinpadID
    LEFT JOIN TblBank b ON b.BankCode = p.BankCode
    LEFT JOIN TblVyrCLT v ON v.VyrCLTID_PK = t.VyrCLTID
    LEFT JOIN TblPOS o ON o.POSID_PK = t.POSID
    LEFT JOIN TblStore s ON s.StoreID_PK = o.StoreID
  ORDER BY t.TerminalID_PK
$$;

CREATE OR REPLACE PROCEDURE StpGenUpdCurrentlyOnline(pCaID TEXT, pCatID TEXT, pAcquirer TEXT,
  pCurrentlyOnline BOOLEAN)
LANGUAGE sql AS $$
  UPDATE TblTerminal SET CurrentlyOnline = pCurrentlyOnline
  WHERE TerminalID_PK = VyrTerminalOf(pCaID, pCatID, pAcquirer)
$$;

-- The pinpad's state is kept on the Pellix-Client row.
CREATE OR REPLACE PROCEDURE StpGenUpdPinpadCurrentlyOnline(pCaID TEXT, pCatID TEXT,
  pAcquirer TEXT, pCurrentlyOnline BOOLEAN)
LANGUAGE sql AS $$
  UPDATE TblPellixCLT SET PINpadStatus = pCurrentlyOnline
  WHERE PellixCLTID_PK = (SELECT PellixCLTID FROM TblTerminal
                          WHERE TerminalID_PK = VyrTerminalOf(pCaID, pCatID, pAcquirer))
$$;

CREATE OR REPLACE PROCEDURE StpGenUpdAllNotCurrentlyOnline()
LANGUAGE sql AS $$
  UPDATE TblTerminal SET CurrentlyOnline = FALSE WHERE CurrentlyOnline IS DISTINCT FROM FALSE
$$;

-- The software download waiting for the terminal, one row per file (a download without files
-- gives one row without a file name).
CREATE OR REPLACE FUNCTION StpGenSelClientSoftwareStatus(pCaID TEXT, pCatID TEXT, pAcquirer TEXT)
RETURNS TABLE ("LocationIndicator" INTEGER, "Location" CITEXT, "Filename" CITEXT,
  "SoftwareDownloadID" INTEGER)
LANGUAGE sql STABLE AS $$
  SELECT d.LocationIndicator, d.Location, i.Filename, d.SoftwareDownloadID_PK
  FROM TblTerminal t
    JOIN TblSoftwareDownload d ON d.SoftwareDownloadID_PK = t.SoftwareDownloadID
    LEFT JOIN TblSoftwareDownloadItem i ON i.SoftwareDownloadID = d.SoftwareDownloadID_PK
  WHERE t.TerminalID_PK = VyrTerminalOf(pCaID, pCatID, pAcquirer)
  ORDER BY i.Filename
$$;

CREATE OR REPLACE PROCEDURE StpGenUpdSoftwareDownloadUpdate(pCaID TEXT, pCatID TEXT,
  pAcquirer TEXT, pSoftwareDownloadID INTEGER)
LANGUAGE sql AS $$
  UPDATE TblTerminal SET SoftwareDownloadID = pSoftwareDownloadID
  WHERE TerminalID_PK = VyrTerminalOf(pCaID, pCatID, pAcquirer)
$$;

CREATE OR REPLACE PROCEDURE StpGenUpdCurrentSoftwareDownloadUpdate(pCaID TEXT, pCatID TEXT,
  pAcquirer TEXT, pSoftwareDownloadID INTEGER)
LANGUAGE sql AS $$
  UPDATE TblTerminal SET CurrentSoftwareDownloadID = pSoftwareDownloadID
  WHERE TerminalID_PK = VyrTerminalOf(pCaID, pCatID, pAcquirer)
$$;

-- The download of the terminal's current versions, when any version it names differs from what
-- the terminal runs.
CREATE OR REPLACE FUNCTION StpGenSelTerminalsCurrentVersion(pCaID TEXT, pCatID TEXT,
  pAcquirer TEXT)
RETURNS TABLE ("SoftwareDownloadID" INTEGER)
LANGUAGE sql STABLE AS $$
  SELECT c.SoftwareDownloadID
  FROM TblTerminal t
    JOIN TblCurrentVersions c ON c.CurrentVersionsID_PK = t.CurrentSoftwareVersionID
    LEFT JOIN TblPinpad p ON p.PinpadID_PK = t.PinpadID
    LEFT JOIN TblVyrCLT v ON v.VyrCLTID_PK = t.VyrCLTID
    LEFT JOIN TblPellixCLT l ON l.PellixCLTID_PK = t.PellixCLTID
    LEFT JOIN TblPellixSRV s ON s.PellixSRVID_PK = t.PellixSRVID
    LEFT JOIN TblActiveXControl x ON x.ActiveXControlID_PK = t.ActiveXControlID
  WHERE t.TerminalID_PK = VyrTerminalOf(pCaID, pCatID, pAcquirer)
    AND ((c.VyrCLTVersion IS NOT NULL AND c.VyrCLTVersion IS DISTINCT FROM v.VyrCLTVersion)
      OR (c.PellixCLTVersion IS NOT NULL AND c.PellixCLTVersion IS DISTINCT FROM l.VersionNumber)
      OR (c.PellixSRVVersion IS NOT NULL AND c.PellixSRVVersion IS DISTINCT FROM s.VersionNumber)
      OR (c.ActiveXControlVersion IS NOT NULL
          AND c.ActiveXControlVersion IS DISTINCT FROM x.VersionNumber)
      OR (c.PinpadSoftwareVersion IS NOT NULL
          AND c.PinpadSoftwareVersion IS DISTINCT FROM p.SoftwareVersion)
      OR (c.PinpadCPATVersion IS NOT NULL
          AND c.PinpadCPATVersion IS DISTINCT FROM p.CurrentCPATVersion)
      OR (c.PinpadNameTableVersion IS NOT NULL
          AND c.PinpadNameTableVersion IS DISTINCT FROM p.CurrentNameTableVersion))
$$;

-- Gives the terminals known by the old CaID and CatID new keys and their pinpads a new bank code.
CREATE OR REPLACE PROCEDURE StpGenUpdTerminalIDs(pOldCaID TEXT, pOldCatID TEXT, pNewCaID TEXT,
  pNewCatID TEXT, pNewAcquirer TEXT)
LANGUAGE sql AS $$
  UPDATE TblPinpad SET BankCode = rtrim(pNewAcquirer)
  WHERE PinpadID_PK IN (SELECT PinpadID FROM TblTerminal
                        WHERE CaID = rtrim(pOldCaID)::citext AND CatID = rtrim(pOldCatID)::citext);
  UPDATE TblTerminal SET CaID = rtrim(pNewCaID), CatID = rtrim(pNewCatID)
  WHERE CaID = rtrim(pOldCaID)::citext AND CatID = rtrim(pOldCatID)::citext
$$;

-- The terminals of a CaID at a POS address, deleted with their rows. A missing key is an error,
-- never a match of nothing. Addresses and names compare without blanks at either end or case, as
-- in the embedded database, which keeps them as store clients send them.
CREATE OR REPLACE PROCEDURE StpSRVDelUndefinedTerminalsByIpAddress(pCaID TEXT, pPosIP TEXT)
LANGUAGE plpgsql AS $$
DECLARE
  terminal INTEGER;
BEGIN
  IF pCaID IS NULL OR pPosIP IS NULL THEN
    RAISE EXCEPTION 'Parameter % missing', CASE WHEN pCaID IS NULL THEN 'CaID' ELSE 'PosIP' END;
  END IF;
  FOR terminal IN
    SELECT t.TerminalID_PK FROM TblTerminal t JOIN TblPOS o ON o.POSID_PK = t.POSID
    WHERE t.CaID = rtrim(pCaID)::citext AND btrim(o.PosIp)::citext = btrim(pPosIP)::citext
  LOOP
    CALL VyrDeleteTerminal(terminal);
  END LOOP;
END;
$$;

CREATE OR REPLACE PROCEDURE StpSRVDelUndefinedTerminalsByVyrClientName(pCaID TEXT,
  pVyrCLTName TEXT)
LANGUAGE plpgsql AS $$
DECLARE
  terminal INTEGER;
BEGIN
  IF pCaID IS NULL OR pVyrCLTName IS NULL THEN
    RAISE EXCEPTION 'Parameter % missing',
      CASE WHEN pCaID IS NULL THEN 'CaID' ELSE 'VyrCLTName' END;
  END IF;
  FOR terminal IN
    SELECT t.TerminalID_PK FROM TblTerminal t JOIN TblVyrCLT v ON v.VyrCLTID_PK = t.VyrCLTID
    WHERE t.CaID = rtrim(pCaID)::citext
      AND btrim(v.VyrCLTName)::citext = btrim(pVyrCLTName)::citext
  LOOP
    CALL VyrDeleteTerminal(terminal);
  END LOOP;
END;
$$;

-- The keys a store client is to be given, by its name (type 1) or its POS address (type 2).
CREATE OR REPLACE FUNCTION StpUTDSelONAutoConfigDetails(pIdentifier TEXT, pAutoConfigType INTEGER)
RETURNS TABLE ("AutoConfigID_PK" INTEGER, "AutoConfigType" INTEGER, "Identifier" CITEXT,
  "CatID" CITEXT, "CaID" CITEXT, "StoreID" INTEGER)
LANGUAGE sql STABLE AS $$
  SELECT AutoConfigID_PK, AutoConfigType, Identifier, CatID, CaID, StoreID
  FROM TblAutoConfig
  WHERE Identifier = rtrim(pIdentifier)::citext AND AutoConfigType = pAutoConfigType
  ORDER BY AutoConfigID_PK
$$;
