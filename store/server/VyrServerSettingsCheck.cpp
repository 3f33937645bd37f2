#include "store/server/VyrServerSettingsCheck.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/SafeFileName.h"
#include "common/Utils.h"
#include "platform/datetime/DateTime.h"
#include "store/messages/VyrMsgItems.h"
#include "store/server/db/access/AccessDBBackup.h"
#include "store/server/net/QuilTCPServer.h"

namespace {

std::string PortRefusal(VyrItem item, int port, std::string_view why) {
  return "Not a valid value for " + std::string(VyrItemName(item)) + ": \"" + std::to_string(port) +
         "\" (" + std::string(why) + ")";
}

// Why a console may not set a file or folder `setting` (empty when it may): a console points the
// server only into the data folder, where `used` (the file the server reads or writes) must lie,
// links resolved.
std::string OutsideDataFolder(std::string_view what, const std::string& setting,
                              const std::string& used) {
  if (LiesInFolder(used, GetProgramFolder())) return {};
  return "The " + std::string(what) + " must lie in the data folder " + GetProgramFolder() + ": " +
         setting;
}

// Why the server could not write its copies into `folder` (empty when it could): every part of
// the path must exist, as the kernel resolves it ("sub/.." needs "sub").
std::string UnusableFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(folder, error);
  if (error) return error.message();
  if (!std::filesystem::is_directory(real, error)) return "not a folder";
  if (::access(real.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

std::string RefusedPorts(const TVyrServerFormData& data, const TVyrServerFormData& current,
                         const THeldPorts& held) {
  struct TPort {
    VyrItem item;
    int port, now, held;
  };
  const TPort ports[] = {
      {VyrItem::vyrsrvconfigVyrClientPort, data.VyrClientsPort, current.VyrClientsPort,
       held.VyrClientsPort},
      {VyrItem::vyrsrvconfigGUIClientPort, data.VyrGUIPort, current.VyrGUIPort, held.VyrGUIPort},
  };
  if (data.VyrClientsPort != 0 && data.VyrClientsPort == data.VyrGUIPort) {
    const TPort& changed = data.VyrClientsPort != current.VyrClientsPort ? ports[0] : ports[1];
    return PortRefusal(changed.item, changed.port,
                       "the store port and the console port must differ");
  }
  for (const TPort& p : ports) {
    if (p.port == p.now || p.port == 0 || p.port == p.held) continue;
    // Bound as the start binds it: a port another program holds, or one below 1024 for a server
    // that runs as an ordinary user, would end the next start.
    if (std::string why = TServerSck::BindFailure(p.port); !why.empty())
      return PortRefusal(p.item, p.port, why);
  }
  return {};
}

}  // namespace

std::string RefusedConsoleSettings(const TVyrServerFormData& data,
                                   const TVyrServerFormData& current, const THeldPorts& held) {
  if (std::string why = RefusedPorts(data, current, held); !why.empty()) return why;
  const std::string& file = data.DBConnection.AccessDatabase;
  if (file != current.DBConnection.AccessDatabase)
    if (std::string why = OutsideDataFolder("database file", file, DataFolderPath(file));
        !why.empty())
      return why;
  const std::string& location = data.DatabaseBackupLocation;
  if (location == current.DatabaseBackupLocation) return {};
  const std::string folder = BackupFolderPath(data);
  if (const std::string why = UnusableFolder(folder); !why.empty())
    return "The backup location must be an existing folder the server can write: " + location +
           " (" + why + ")";
  // Where the run would write a copy.
  const std::string copy =
      AccessBackupFileName(folder, DataFolderPath(file), false, platform::Now());
  return OutsideDataFolder("backup location", location, copy);
}
