#include "store/server/VyrServerLog.h"

#include <atomic>

#include "common/SharedSnapshot.h"
#include "common/StrUtils.h"
#include "common/VyrTrace.h"

namespace {

constexpr size_t kPasswordMinLength = 4;
constexpr std::string_view kHidden = "***";
// Connection-string attributes whose value is a password.
constexpr std::string_view kPasswordAttributes[] = {"PWD=", "Password="};

TSharedSnapshot<TVyrTrace> gTrace;
std::atomic<int> gTraceLevel{0};
TSharedSnapshot<const std::string> gPassword;
// Live TTraceErrorsAsInformation objects of this thread.
thread_local int tErrorsAsInformation = 0;

// The position of `word` at or after `from`, ignoring case; npos when none. REQUIRES: `word` is
// not empty. Every trace line is searched: the first letter sorts out nearly every position.
size_t FindText(std::string_view text, std::string_view word, size_t from) {
  const char first = AsciiUpper(word.front());
  for (size_t i = from; i + word.size() <= text.size(); ++i) {
    if (AsciiUpper(text[i]) == first && SameText(text.substr(i, word.size()), word)) return i;
  }
  return std::string_view::npos;
}

// The end of an attribute value starting at `at`: a braced value runs to its closing brace,
// any other to the next ';' or the end of the text.
size_t ValueEnd(std::string_view text, size_t at) {
  if (at < text.size() && text[at] == '{') {
    const size_t close = text.find('}', at);
    return close == std::string_view::npos ? text.size() : close + 1;
  }
  const size_t semicolon = text.find(';', at);
  return semicolon == std::string_view::npos ? text.size() : semicolon;
}

void HideAttributeValues(std::string& text) {
  for (const std::string_view attribute : kPasswordAttributes) {
    for (size_t at = FindText(text, attribute, 0); at != std::string_view::npos;
         at = FindText(text, attribute, at + 1)) {
      // Only an attribute: at the start, or after a separator of the connection string.
      if (at > 0 && text[at - 1] != ';' && text[at - 1] != ' ' && text[at - 1] != '"') continue;
      const size_t value = at + attribute.size();
      text.replace(value, ValueEnd(text, value) - value, kHidden);
    }
  }
}

void HidePassword(std::string& text, std::string_view password) {
  if (password.size() < kPasswordMinLength) return;
  for (size_t at = text.find(password); at != std::string::npos;
       at = text.find(password, at + kHidden.size())) {
    text.replace(at, password.size(), kHidden);
  }
}

}  // namespace

void SetServerTrace(std::shared_ptr<TVyrTrace> trace) { gTrace.Store(std::move(trace)); }

std::shared_ptr<TVyrTrace> ServerTrace() { return gTrace.Load(); }

void SetServerTraceLevel(int level) { gTraceLevel.store(level); }

int ServerTraceLevel() { return gTraceLevel.load(); }

void SetTracePassword(std::string password) {
  gPassword.Store(std::make_shared<const std::string>(std::move(password)));
}

std::string TraceSafeText(const TTraceText& text) {
  // Once a line, not once a part: every thread's lines take the same lock for it.
  const auto password = gPassword.Load();
  return text.Masked([&](std::string& part) {
    if (password) HidePassword(part, *password);
    HideAttributeValues(part);
  });
}

TTraceErrorsAsInformation::TTraceErrorsAsInformation() { ++tErrorsAsInformation; }

TTraceErrorsAsInformation::~TTraceErrorsAsInformation() { --tErrorsAsInformation; }

void WriteTraceException(const char* sender, std::string_view routineName, int level,
                         const std::exception* e, const TTraceText& text) noexcept {
  if (level == kTraceLevelError && tErrorsAsInformation > 0) level = kTraceLevelInfo;
  if (!TraceLevelWrites(gTraceLevel.load(), level)) return;
  try {
    const auto trace = gTrace.Load();
    if (!trace) return;
    trace->Log(sender, routineName, level, TraceSafeText(text),
               e != nullptr ? TraceSafeText(e->what()) : std::string());
  } catch (...) {
    // A line that cannot be made (no memory) is lost; the caller goes on.
  }
}

void WriteTrace(const char* sender, std::string_view routineName, int level,
                const TTraceText& text) noexcept {
  WriteTraceException(sender, routineName, level, nullptr, text);
}
