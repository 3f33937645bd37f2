#include "store/server/VyrServerSettings.h"

#include <algorithm>
#include <exception>
#include <type_traits>

#include "common/HexLib.h"
#include "common/SharedSnapshot.h"
#include "common/StrUtils.h"
#include "common/UtilsWinSock.h"
#include "platform/files/Folders.h"
#include "store/server/VyrServerLog.h"

namespace {

constexpr const char* kSettingsSender = "TVyrServer";
constexpr std::string_view kAccessError = "Error accessing registry";
constexpr size_t kSuiteConstantDigits = 16;

enum class TSettingAccess { Written, ReadOnly };
constexpr auto W = TSettingAccess::Written;
constexpr auto R = TSettingAccess::ReadOnly;
using namespace std::string_view_literals;

// Every registry value of the record, in reading order: name, field, default, whether the save
// writes it. Data is the record, const or not.
template <typename Data, typename Visit>
void ForEachSetting(Data& d, Visit&& visit) {
  auto& db = d.DBConnection;
  visit("SelectedDatabase", db.Database, TDBType::Access, W);
  visit("SQLSRVServer", db.SQLSRVServer, ""sv, W);
  visit("SQLSRVDatabase", db.SQLSRVDatabase, "VyrDATA"sv, W);
  visit("AccessDatabase", db.AccessDatabase, ""sv, W);
  visit("DatabaseUsername", db.DatabaseUsername, ""sv, W);
  visit("DatabasePassword", db.DatabasePassword, ""sv, W);
  visit("ConnectionMethod", db.ConnectionMethod, 0, W);
  visit("ODBCDatasource", db.ODBCDatasource, ""sv, W);
  visit("DatabaseConnectOnStartup", d.DatabaseConnectOnStartup, true, W);
  visit("VyrClientsPort", d.VyrClientsPort, 2010, W);
  visit("VyrGUIPort", d.VyrGUIPort, 2011, W);
  visit("TraceLevel", d.TraceLevel, 0, W);
  visit("TraceCutoverSize", d.TraceCutoverSize, 6291456, W);
  visit("TraceCutoverMaxFileCount", d.TraceCutoverMaxFileCount, 1, W);
  visit("MaintainLaneTable", d.MaintainLaneTable, false, W);
  visit("AllowUndefinedTerminals", d.AllowUndefinedTerminals, true, W);
  visit("AccessAllowTxnsFromUnknownClients", d.AccessAllowTxnsFromUnknownClients, true, W);
  visit("AccessAddTrack2ForOfflineTxns", d.AccessAddTrack2ForOfflineTxns, false, W);
  visit("MaintainPellixSRVTable", d.MaintainPellixSRVTable, true, W);
  visit("VyrClientInterfaceMessageFormat", d.VyrClientInterfaceMessageFormat, 3, R);
  visit("DisableSocketIDHashMap", d.DisableSocketIDHashMap, false, R);
  visit("DisableVyrClientIDHashMap", d.DisableVyrClientIDHashMap, false, R);
  visit("MsgQueueCapacityDB", d.MsgQueueCapacityDB, 1000, W);
  visit("MsgQueueCapacityClient", d.MsgQueueCapacityClient, 1000, W);
  visit("MsgQueueCapacityTrace", d.MsgQueueCapacityTrace, 2000, W);
  visit("MsgQueueCapacityLimitDB", d.MsgQueueCapacityLimitDB, 2000, W);
  visit("MsgQueueCapacityLimitClient", d.MsgQueueCapacityLimitClient, 5000, W);
  visit("MsgQueueCapacityLimitTrace", d.MsgQueueCapacityLimitTrace, 5000, W);
  visit("DBQTxnDelayEnabled", d.DBQTxnDelayEnabled, false, W);
  visit("DBQTxnDelayQueueCount", d.DBQTxnDelayQueueCount, 500, W);
  visit("DQBTxnDelaySeconds", d.DQBTxnDelaySeconds, 60, W);
  visit("DBConnectionPoolCount", d.DBConnectionPoolCount, 1, W);
  visit("FreezeActive", d.FreezeActive, true, W);
  visit("ConnectionCountBeforeFreeze", d.ConnectionCountBeforeFreeze, 30, W);
  visit("ConnectionCountMsecs", d.ConnectionCountMsecs, 10000, W);
  visit("ThawMSecs", d.ThawMSecs, 60000, W);
  visit("AutoConfigMode", d.AutoConfigMode, 0, W);
  visit("TolmaricMode", d.TolmaricMode, false, W);
  visit("TolmaricStoreNumber", d.TolmaricStoreNumber, 0, W);
  visit("TolmaricSettleEndOfDay", d.TolmaricSettleEndOfDay, 0.9583333333, W);  // 23:00
  visit("TolmaricLastSettleDate", d.TolmaricLastSettleDate, 0.0, W);
  visit("TolmaricAutoPrintOnEndOfDay", d.TolmaricAutoPrintOnEndOfDay, false, W);
  visit("TolmaricAutoPrintOnSettlement", d.TolmaricAutoPrintOnSettlement, true, W);
  visit("TolmaricSaveReportFile", d.TolmaricSaveReportFile, true, W);
  visit("DatabaseBackupEnabled", d.DatabaseBackupEnabled, false, W);
  visit("DatabaseBackupCompactEnabled", d.DatabaseBackupCompactEnabled, false, W);
  visit("DatabaseBackupLocation", d.DatabaseBackupLocation, ""sv, W);
  visit("ReplyToAllClientInterfaces", d.ReplyToAllClientInterfaces, false, R);
  visit("VyrGUIAllowedAddresses", d.GUIAllowedAddresses, kDefaultGUIAllowedAddresses, R);
  visit("VyrServerIPAddress", d.ServerIPAddress, ""sv, R);
  visit("PellixSRVSuiteConstant", d.SuiteConstant, kDefaultSuiteConstant, R);
  visit("AllowOpenUploadedFiles", d.AllowOpenUploadedFiles, false, R);
  visit("MaxUploadSize", d.MaxUploadSize, kDefaultMaxUploadSize, R);
  visit("KeepAliveIdleSeconds", d.KeepAliveIdleSeconds, 60, R);
  visit("KeepAliveIntervalSeconds", d.KeepAliveIntervalSeconds, 10, R);
  visit("KeepAliveProbeCount", d.KeepAliveProbeCount, 3, R);
  visit("IdentificationTimeoutSeconds", d.IdentificationTimeoutSeconds, 60, R);
}

template <typename Field, typename Default>
void ReadField(const platform::RegValue* value, std::string_view name, Field& field,
               Default defaultValue) {
  using V = TVyrServerRegistry;
  if constexpr (std::is_same_v<Field, std::string>) {
    field = V::StringOf(value, name, defaultValue);
  } else if constexpr (std::is_same_v<Field, bool>) {
    field = V::BoolOf(value, name, defaultValue);
  } else if constexpr (std::is_same_v<Field, double>) {
    field = V::FloatOf(value, name, defaultValue);
  } else if constexpr (std::is_same_v<Field, TDBType>) {
    // Only 1 is Access here; DBTypeFromSetting reads the other numbers the other way.
    const int32_t setting = V::IntegerOf(value, name, DBTypeToSetting(defaultValue));
    field = setting == 1 ? TDBType::Access : TDBType::SQLServer;
  } else {
    static_assert(std::is_same_v<Field, int32_t>);
    field = V::IntegerOf(value, name, defaultValue);
  }
}

template <typename Field>
platform::RegValue StoredForm(const Field& field) {
  using V = TVyrServerRegistry;
  if constexpr (std::is_same_v<Field, std::string>) {
    return platform::RegValue::Text(field);
  } else if constexpr (std::is_same_v<Field, bool>) {
    return V::BoolValue(field);
  } else if constexpr (std::is_same_v<Field, double>) {
    return V::FloatValue(field);
  } else if constexpr (std::is_same_v<Field, TDBType>) {
    return V::IntegerValue(DBTypeToSetting(field));
  } else {
    return V::IntegerValue(field);
  }
}

void TraceAccessError(std::string_view routine, const std::exception& e) {
  WriteTraceException(kSettingsSender, routine, kTraceLevelError, &e, kAccessError);
}

bool IsSuiteConstant(std::string_view text) {
  return text.size() == kSuiteConstantDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

std::string BackupTaskKey(const TVyrServerRegistry& registry) {
  return registry.KeyPath() + "\\" + std::string(kBackupTaskSubKey);
}

TSharedSnapshot<const TVyrServerFormData> gFormData{std::make_shared<const TVyrServerFormData>()};

}  // namespace

std::shared_ptr<const TVyrServerFormData> ServerFormData() { return gFormData.Load(); }

void SetServerFormData(TVyrServerFormData data) {
  SetTracePassword(data.DBConnection.DatabasePassword);
  gFormData.Store(std::make_shared<const TVyrServerFormData>(std::move(data)));
}

std::vector<std::string> ReadDataFromRegistry(TVyrServerRegistry& registry,
                                              TVyrServerFormData& data,
                                              TScheduledTask& backupTask) {
  constexpr std::string_view kRoutine = "ReadDataFromRegistry";
  std::vector<std::string> unreadable;
  registry.WriteString("InstalledFile", platform::ProgramPath());

  const auto stored = registry.ReadValues();
  const bool hiveUnreadable = !stored && !registry.LastError().empty();
  if (hiveUnreadable) TraceAccessError(kRoutine, ERegistryException(registry.LastError()));
  ForEachSetting(data, [&](std::string_view name, auto& field, auto defaultValue, TSettingAccess) {
    const platform::RegValue* value = stored ? stored->Find(name) : nullptr;
    try {
      ReadField(value, name, field, defaultValue);
    } catch (const std::exception& e) {
      ReadField(nullptr, name, field, defaultValue);
      TraceAccessError(kRoutine, e);
      unreadable.emplace_back(name);
    }
    if (hiveUnreadable) unreadable.emplace_back(name);
  });
  if (!IsSuiteConstant(data.SuiteConstant)) {
    TraceAccessError(kRoutine, ERegistryException("Invalid value for 'PellixSRVSuiteConstant'"));
    data.SuiteConstant = kDefaultSuiteConstant;
    unreadable.emplace_back("PellixSRVSuiteConstant");
  }
  if (Trim(data.ServerIPAddress).empty()) data.ServerIPAddress = GetLocalIPAddress();

  try {
    backupTask.LoadFromRegistry(registry.RootKey(), BackupTaskKey(registry));
  } catch (const std::exception& e) {
    TraceAccessError(kRoutine, e);
    unreadable.emplace_back(kBackupTaskSubKey);
  }
  if (hiveUnreadable) unreadable.emplace_back(kBackupTaskSubKey);
  backupTask.Disabled = !(data.DatabaseBackupEnabled || data.DatabaseBackupCompactEnabled);
  data.DatabaseBackupScheduledTask = backupTask.ToText();

  data.BaseFolder = platform::ProgramFolder();
  if (data.DBConnection.Database == TDBType::Access && data.DBConnection.AccessDatabase.empty()) {
    data.DBConnection.AccessDatabase = data.BaseFolder + "VyrDATA.mdb";
  }
  return unreadable;
}

bool SaveDataToRegistry(TVyrServerRegistry& registry, const TVyrServerFormData& data,
                        const TScheduledTask& backupTask, std::span<const std::string> keep) {
  constexpr std::string_view kRoutine = "SaveDataToRegistry";
  const auto kept = [&](std::string_view name) {
    return std::find(keep.begin(), keep.end(), name) != keep.end();
  };
  std::vector<platform::RegNamedValue> values;
  ForEachSetting(data, [&](std::string_view name, const auto& field, auto, TSettingAccess access) {
    if (access == W && !kept(name)) values.push_back({std::string(name), StoredForm(field)});
  });
  if (!registry.WriteValues(values)) {
    TraceAccessError(kRoutine, ERegistryException(registry.LastError()));
    return false;
  }
  if (!kept(kBackupTaskSubKey) &&
      !backupTask.SaveToRegistry(registry.RootKey(), BackupTaskKey(registry))) {
    TraceAccessError(kRoutine,
                     ERegistryException("Cannot write the key " + BackupTaskKey(registry)));
    return false;
  }
  return true;
}
