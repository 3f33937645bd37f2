#pragma once

// The one way storehub's own code writes a trace line. The routines own the process-wide trace
// level and the trace writer the lines go to; every line has its card data masked
// (common/CardDataMask.h), but in the parts its caller marks as the server's own identifiers,
// names and stamps (TraceWhole, common/TraceText.h), and the database password left out before
// it is queued.
//
// Thread: every routine may be called from any thread at any time; none raises.

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "common/TraceText.h"

class TVyrTrace;

// Line levels; the trace level writes a line when TraceLevelWrites (common/VyrTrace.h) says so.
inline constexpr int kTraceLevelError = 1;
inline constexpr int kTraceLevelInfo = 2;

// The writer lines go to; nullptr (the start) drops every line. A writer stays alive while a
// line is being handed to it, also when it is replaced meanwhile.
void SetServerTrace(std::shared_ptr<TVyrTrace> trace);
std::shared_ptr<TVyrTrace> ServerTrace();

// 0 writes nothing (the start), 1 errors only, 2 or more errors and information.
void SetServerTraceLevel(int level);
int ServerTraceLevel();

// The database password: it is cut out of every line (when it has 4 characters or more; shorter
// texts stand in ordinary lines too often). Values of "PWD=" and "Password=" in connection
// strings are cut out whatever they are.
void SetTracePassword(std::string password);

// Sender: the calling class's name, or nullptr ("nil"); routineName: the calling routine; level:
// kTraceLevelError or kTraceLevelInfo; e: the exception whose message goes beside the text, or
// nullptr.
void WriteTraceException(const char* sender, std::string_view routineName, int level,
                         const std::exception* e, const TTraceText& text) noexcept;
void WriteTrace(const char* sender, std::string_view routineName, int level,
                const TTraceText& text) noexcept;

// While one lives, the level-1 lines the creating thread writes are written at level 2: for work
// run again and again while it keeps failing, whose caller says so itself once in a while. Nests.
class TTraceErrorsAsInformation {
 public:
  TTraceErrorsAsInformation();
  ~TTraceErrorsAsInformation();
  TTraceErrorsAsInformation(const TTraceErrorsAsInformation&) = delete;
  TTraceErrorsAsInformation& operator=(const TTraceErrorsAsInformation&) = delete;
};

// The text as it reaches a trace line: passwords cut out, card data masked but in its whole
// parts.
std::string TraceSafeText(const TTraceText& text);
