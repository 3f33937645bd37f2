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

// Every setting while the server runs; all zero, false or empty before the first read.
struct TVyrServerFormData {
  TVyrDBConnectionDetails DBConnection;
  bool VyrClientPortOpen = false;  // set by the start, never read from the registry
  bool GUIClientPortOpen = false;  // likewise
  int32_t VyrClientsPort = 0;
  int32_t VyrGUIPort = 0;
  bool DatabaseConnectOnStartup = false;
  int32_t TraceLevel = 0;
  // The program folder with a trailing "/": where "Software/", "Upload/" and "VyrRCUpdate.xml"
  // lie whatever the current folder is.
  std::string BaseFolder;
  bool FreezeActive = false;
  int32_t ConnectionCountBeforeFreeze = 0;
  int32_t ConnectionCountMsecs = 0;
  int32_t ThawMSecs = 0;
  int32_t AutoConfigMode = 0;  // 0 off, 1 by store-client name, 2 by POS IP address
  bool TolmaricMode = false;
  int32_t TolmaricStoreNumber = 0;
  TDateTime TolmaricSettleEndOfDay = 0;  // a time of day
  TDateTime TolmaricLastSettleDate = 0;
  bool TolmaricAutoPrintOnEndOfDay = false;
  bool TolmaricAutoPrintOnSettlement = false;
  bool TolmaricSaveReportFile = false;
  std::string TolmaricLastReport;      // carried in management messages only
  std::string TolmaricLastReportFile;  // likewise
  bool DatabaseBackupEnabled = false;
  bool DatabaseBackupCompactEnabled = false;
  std::string DatabaseBackupLocation;
  std::string DatabaseBackupScheduledTask;  // the backup task's 109-character text form
  bool MaintainLaneTable = false;
  bool AllowUndefinedTerminals = false;
  bool MaintainPellixSRVTable = false;
  bool AccessAllowTxnsFromUnknownClients = false;
  bool AccessAddTrack2ForOfflineTxns = false;
  int32_t TraceCutoverSize = 0;  // bytes
  int32_t TraceCutoverMaxFileCount = 0;
  int32_t VyrClientInterfaceMessageFormat = 0;  // the framing mode of the store-client port
  bool DisableSocketIDHashMap = false;
  bool DisableVyrClientIDHashMap = false;
  int32_t MsgQueueCapacityDB = 0;
  int32_t MsgQueueCapacityClient = 0;
  int32_t MsgQueueCapacityTrace = 0;
  int32_t MsgQueueCapacityLimitDB = 0;
  int32_t MsgQueueCapacityLimitClient = 0;
  int32_t MsgQueueCapacityLimitTrace = 0;
  bool DBQTxnDelayEnabled = false;
  int32_t DBQTxnDelayQueueCount = 0;
  int32_t DQBTxnDelaySeconds = 0;
  int32_t DBConnectionPoolCount = 0;
  bool ReplyToAllClientInterfaces = false;

  // Settings of this platform, read only like ReplyToAllClientInterfaces.
  // The addresses the management port takes connections from: IPv4 addresses or networks
  // ("a.b.c.d/n") separated by commas, semicolons or blanks.
  std::string GUIAllowedAddresses;
  // The address the server reports as its own.
  std::string ServerIPAddress;
  // The 16 hexadecimal digits every Pellix-Server frame carries.
  std::string SuiteConstant;
  // Whether a file a store client uploads may be opened when it asks for that.
  bool AllowOpenUploadedFiles = false;
  // The largest file a store client may upload, in bytes.
  int32_t MaxUploadSize = 0;
  // TCP keepalive on store and console connections: probes after this many seconds of silence,
  // this many seconds apart, this many unanswered before the connection is given up; an idle
  // time of 0 leaves it off.
  int32_t KeepAliveIdleSeconds = 0;
  int32_t KeepAliveIntervalSeconds = 0;
  int32_t KeepAliveProbeCount = 0;
  // A store connection whose peer has not identified itself within this many seconds is closed;
  // 0 waits for ever.
  int32_t IdentificationTimeoutSeconds = 0;

  bool operator==(const TVyrServerFormData&) const = default;
};

// Defaults of the settings of this platform.
inline constexpr std::string_view kDefaultGUIAllowedAddresses = "127.0.0.1";
inline constexpr std::string_view kDefaultSuiteConstant = "5155494C4C414E45";
inline constexpr int32_t kDefaultMaxUploadSize = 256 * 1024 * 1024;

// The record as the server holds it now: an immutable snapshot, so a reader never sees a record
// half replaced. Never null.
std::shared_ptr<const TVyrServerFormData> ServerFormData();
// Replaces the record whole (the start, a console's apply); the password it holds is kept out
// of the trace from now on.
void SetServerFormData(TVyrServerFormData data);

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
