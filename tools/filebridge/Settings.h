#pragma once

// The file interface's settings: text values under HKEY_LOCAL_MACHINE kSettingsKey, numbers as
// decimal text, flags as "0" or "1", each with its default when missing or unreadable.

#include <cstdint>
#include <string>

#include "tools/filebridge/BackgroundFormProperties.h"

// Thread: the main thread's; the monitor thread gets the input folder handed over.
struct TFileBridgeSettings {
  // The exchange folder, always with its final "/"; the program folder by default.
  std::string InputFolder;
  // The choice groups' selections: 0 to 2, or -1 for none.
  int32_t WriteMethod = 0;         // 0 write and rename, 1 without rename, 2 rename and retry
  int32_t TraceLevel = 0;          // 0 none, 1 errors only, 2 everything
  int32_t BackgroundFormMode = 0;  // 0 disabled, 1 for the control panel, 2 for all
  bool TaskSwitchOnComplete = false;
  bool ViewDebugDelays = false;
  bool HideWindowsTaskbar = false;
  std::string TaskTitle;  // kept and written back only
  bool SignatureAutoAccept = false;
  bool VerboseReceiptFilenames = false;
  bool WaitForReceiptRemoval = true;
  bool WriteDisplayEvents = false;
  bool HideTxnDialog = false;
  bool ConcatReceipts = false;
  bool ReceiptRemovalTimeoutEnabled = false;
  int32_t ReceiptRemovalTimeout = 10;  // seconds
  int32_t MonitorDirectoryTimeoutMSecs = 300;
  // Bytes: a larger request is answered as invalid without being read whole. Not on the form.
  static constexpr int32_t kDefaultMaxRequestSize = 1048576;
  int32_t MaxRequestSize = kDefaultMaxRequestSize;
  TBackgroundFormProperties Background;
};

// Reads every setting, sets the process's trace level from TraceLevel (0 unless 0 to 2) and
// returns true. When the settings cannot be read, traces the error "Error reading registry
// data", sets the backdrop values to their defaults, the input folder to the program folder,
// the write method and trace level to 0, keeps every other value and returns false.
bool LoadSettings(TFileBridgeSettings& settings);
// Writes every setting in one change; traces the error "Error saving registry data" and returns
// false when it cannot.
bool SaveSettings(const TFileBridgeSettings& settings);
