#pragma once

// storehub's configuration record and how it moves between the registry and memory. Every
// setting has a default; a value that cannot be read takes its default, is named in one trace
// line, and does not stop the values after it.
//
// Thread: ServerFormData and SetServerFormData from any thread. ReadDataFromRegistry and
// SaveDataToRegistry on the thread that owns the settings object (the server serialises
// settings changes).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime/DateTime.h"
#include "store/messages/VyrScheduler.h"
#include "store/server/VyrServerRegistry.h"
#include "store/server/db/VyrDBCommon.h"

// Under HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kServerSettingsKey = "\\Software\\Quillane\\Vyr\\Vyr-SERVER\\";
// The backup task's values, under the settings key.
inline constexpr std::string_view kBackupTaskSubKey = "DatabaseBackupTask";

// Defaults of the settings of this platform.
inline constexpr std::string_view kDefaultGUIAllowedAddresses = "127.0.0.1";
inline constexpr std::string_view kDefaultSuiteConstant = "5155494C4C414E45";
inline constexpr int32_t kDefaultMaxUploadSize = 256 * 1024 * 1024;

// The database details before a site names any: the embedded database.
inline TVyrDBConnectionDetails DefaultDBConnection() {
  TVyrDBConnectionDetails details;
  details.SQLSRVDatabase = "VyrDATA";
  return details;
}

// Every setting while the server runs. Each member starts from the setting's default, the one
// the settings read gives a value that is missing or cannot be read.
struct TVyrServerFormData {
  TVyrDBConnectionDetails DBConnection = DefaultDBConnection();
  bool VyrClientPortOpen = false;  // set by the start, never read from the registry
  bool GUIClientPortOpen = false;  // likewise
  int32_t VyrClientsPort = 2010;
  int32_t VyrGUIPort = 2011;
  bool DatabaseConnectOnStartup = true;
  int32_t TraceLevel = 0;
  // The program folder with a trailing "/": where "Software/", "Upload/" and "VyrRCUpdate.xml"
  // lie whatever the current folder is.
  std::string BaseFolder;
  bool FreezeActive = true;
  int32_t ConnectionCountBeforeFreeze = 30;
  int32_t ConnectionCountMsecs = 10000;
  int32_t ThawMSecs = 60000;
  int32_t AutoConfigMode = 0;  // 0 off, 1 by store-client name, 2 by POS IP address
  bool TolmaricMode = false;
  int32_t TolmaricStoreNumber = 0;
  TDateTime TolmaricSettleEndOfDay = 0.9583333333;  // a time of day: 23:00
  TDateTime TolmaricLastSettleDate = 0;
  bool TolmaricAutoPrintOnEndOfDay = false;
  bool TolmaricAutoPrintOnSettlement = true;
  bool TolmaricSaveReportFile = true;
  std::string TolmaricLastReport;      // carried in management messages only
  std::string TolmaricLastReportFile;  // likewise
  bool DatabaseBackupEnabled = false;
  bool DatabaseBackupCompactEnabled = false;
  std::string DatabaseBackupLocation;
  std::string DatabaseBackupScheduledTask;  // the backup task's 109-character text form
  bool MaintainLaneTable = false;
  bool AllowUndefinedTerminals = true;
  bool MaintainPellixSRVTable = true;
  bool AccessAllowTxnsFromUnknownClients = true;
  bool AccessAddTrack2ForOfflineTxns = false;
  int32_t TraceCutoverSize = 6291456;  // bytes
  int32_t TraceCutoverMaxFileCount = 1;
  int32_t VyrClientInterfaceMessageFormat = 3;  // the framing mode of the store-client port
  bool DisableSocketIDHashMap = false;
  bool DisableVyrClientIDHashMap = false;
  int32_t MsgQueueCapacityDB = 1000;
  int32_t MsgQueueCapacityClient = 1000;
  int32_t MsgQueueCapacityTrace = 2000;
  int32_t MsgQueueCapacityLimitDB = 2000;
  int32_t MsgQueueCapacityLimitClient = 5000;
  int32_t MsgQueueCapacityLimitTrace = 5000;
  bool DBQTxnDelayEnabled = false;
  int32_t DBQTxnDelayQueueCount = 500;
  int32_t DQBTxnDelaySeconds = 60;
  int32_t DBConnectionPoolCount = 1;
  bool ReplyToAllClientInterfaces = false;

  // Settings of this platform, read only like ReplyToAllClientInterfaces.
  // The addresses the management port takes connections from: IPv4 addresses or networks
  // ("a.b.c.d/n") separated by commas, semicolons or blanks.
  std::string GUIAllowedAddresses{kDefaultGUIAllowedAddresses};
  // The address the server reports as its own.
  std::string ServerIPAddress;
  // The 16 hexadecimal digits every Pellix-Server frame carries.
  std::string SuiteConstant{kDefaultSuiteConstant};
  // Whether a file a store client uploads may be opened when it asks for that.
  bool AllowOpenUploadedFiles = false;
  // The largest file a store client may upload, in bytes.
  int32_t MaxUploadSize = kDefaultMaxUploadSize;
  // TCP keepalive on store and console connections: probes after this many seconds of silence,
  // this many seconds apart, this many unanswered before the connection is given up; an idle
  // time of 0 leaves it off.
  int32_t KeepAliveIdleSeconds = 60;
  int32_t KeepAliveIntervalSeconds = 10;
  int32_t KeepAliveProbeCount = 3;
  // A store connection whose peer has not identified itself within this many seconds is closed;
  // 0 waits for ever.
  int32_t IdentificationTimeoutSeconds = 60;

  bool operator==(const TVyrServerFormData&) const = default;
};

// The record as the server holds it now: an immutable snapshot, so a reader never sees a record
// half replaced. Never null.
std::shared_ptr<const TVyrServerFormData> ServerFormData();
// Replaces the record whole (the start, a console's apply); the password it holds is kept out
// of the trace from now on.
void SetServerFormData(TVyrServerFormData data);

// A file or folder setting ("AccessDatabase", "DatabaseBackupLocation") as the server uses it: a
// relative one lies in the program folder, whatever the current folder is ("/" under a service
// manager); an absolute or empty one stays as it is.
std::string DataFolderPath(const std::string& setting);
// The folder the backup run copies the database to: "DatabaseBackupLocation" as DataFolderPath
// gives it, or the data folder when it is empty (never the root folder).
std::string BackupFolderPath(const TVyrServerFormData& data);

// Fills `data` from the settings object: "InstalledFile" is written with the running program's
// path, then every setting is read with its default, the backup task loads its values from the
// sub-key (disabled unless backup or compaction is enabled) and its text form is kept, and an
// Access database without a file gets "VyrDATA.mdb" in the program folder. A value that cannot
// be read gets its default and one level-1 line; the names of those values are returned, so the
// save that follows can leave them as they are stored.
std::vector<std::string> ReadDataFromRegistry(TVyrServerRegistry& registry,
                                              TVyrServerFormData& data, TScheduledTask& backupTask);

// Writes every setting that the server keeps (not the read-only ones, not "InstalledFile") in
// one atomic change, then the backup task's sub-key; `keep` names values left as stored. False,
// with one level-1 line and the registry unchanged, when the key cannot be written.
bool SaveDataToRegistry(TVyrServerRegistry& registry, const TVyrServerFormData& data,
                        const TScheduledTask& backupTask, std::span<const std::string> keep = {});
// Writes the backup task's sub-key alone; false, with one level-1 line, when it cannot be
// written.
bool SaveBackupTaskToRegistry(TVyrServerRegistry& registry, const TScheduledTask& backupTask);
