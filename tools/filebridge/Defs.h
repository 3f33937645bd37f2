#pragma once

// The file interface's constants and its level-gated trace routine.

#include <string>
#include <string_view>

class TTrace;

inline constexpr std::string_view kTitle = "Kestrova File To Active X";
// Under HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kSettingsKey = "\\Software\\Quillane\\Kestrova\\File to Active X";

// The exchange folder's file kinds.
inline constexpr std::string_view kRequestExt = ".req";     // written by the POS
inline constexpr std::string_view kProcessingExt = ".pro";  // a request taken over
inline constexpr std::string_view kEventExt = ".evt";       // response, receipt and display files
inline constexpr std::string_view kDoneExt = ".dun";        // deleted by the folder monitor
inline constexpr std::string_view kTempExt = ".xyz";        // a response being written

inline constexpr int kDebugDelayMs = 1000;

// The level of a trace line: information, or an error. (The store server numbers its levels the
// other way round.)
enum class TLogLevel { Info = 1, Error = 2 };

// The process's trace level: 0 no trace, 1 errors only, 2 everything. Any thread.
void SetTraceLevel(int level);
int GetTraceLevel();
// Where DebugLog writes; nullptr (the default) writes nowhere. The writer must outlive every
// DebugLog call that can see it.
void SetDebugLogTrace(TTrace* trace);

// Writes the line at level 2, and errors at level 1. Any thread.
void DebugLog(TLogLevel level, std::string_view text);
inline void DebugInfo(std::string_view text) { DebugLog(TLogLevel::Info, text); }
inline void DebugError(std::string_view text) { DebugLog(TLogLevel::Error, text); }

// The text in double quotes, as the trace lines show names.
inline std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
