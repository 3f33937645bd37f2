#include "common/VyrTrace.h"

#include "common/HexLib.h"
#include "platform/text/Cp1252.h"

namespace {

// Control characters: a peer's text must not start a line of its own or reach a terminal that
// shows the file as a control sequence. Besides those below 32 and DEL, the bytes that are no
// character in Windows-1252, which a terminal reading the file as Latin-1 takes for C1 controls.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 0x7F || platform::IsCp1252Unassigned(byte);
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '"' && !IsControl(c)) continue;
    out.append(text.substr(start, i - start));
    if (c == '"') {
      out += "\"\"";
    } else {
      out += EscapeStr(text.substr(i, 1));
    }
    start = i + 1;
  }
  out.append(text.substr(start));
  out += '"';
}

}  // namespace

std::string FormatVyrTraceLine(const TTraceStamp& stamp, const char* senderClass,
                               std::string_view routine, int number, std::string_view text1,
                               std::string_view text2) {
  std::string line;
  line.reserve(64 + routine.size() + text1.size() + text2.size());
  line += '"';
  line += stamp.Date();
  line += "\",\"";
  line += stamp.Time();
  AppendStampMs(line, stamp);
  line += "\",";
  AppendQuoted(line, senderClass != nullptr ? senderClass : "nil");
  line += ',';
  AppendQuoted(line, routine);
  line += ",\"";
  line += std::to_string(number);
  line += "\",";
  AppendQuoted(line, text1);
  line += ',';
  AppendQuoted(line, text2);
  return line;
}

TVyrTrace::TVyrTrace(bool createSuspended) : TTraceFileSettings(4194304, 1) {
  SetQueueCapacity(64);
  thread_.SetRun([this] { Execute(); });
  if (!createSuspended) thread_.Resume();
}

TVyrTrace::~TVyrTrace() {
  Stop();
  Flush();
}

void TVyrTrace::SetQueueCapacity(int capacity) {
  const size_t room = capacity > 0 ? static_cast<size_t>(capacity) : 0;
  queueCapacity_ = room;
  for (Queue* queue : {&queueA_, &queueB_}) {
    TMutexLock lock(queue->mutex);
    queue->lines.reserve(room / 2);
  }
}

void TVyrTrace::Log(const char* senderClass, std::string_view routine, int number,
                    std::string_view text1, std::string_view text2) noexcept {
  try {
    AddLine(FormatVyrTraceLine(TraceStampNow(), senderClass, routine, number, text1, text2));
  } catch (...) {
    // A trace line never fails its caller.
  }
}

void TVyrTrace::AddLine(std::string line) noexcept {
  try {
    const size_t limit = static_cast<size_t>(std::max(maxQueued_.load() / 2, 0));
    for (;;) {
      // Queue B while A is being written. The choice is confirmed under the queue's lock, so a
      // line never lands in a queue already written in this flush while the next line of the
      // same thread goes to the other one: every thread's lines stay in order.
      const bool toB = writingA_.load();
      Queue& queue = toB ? queueB_ : queueA_;
      TMutexLock lock(queue.mutex);
      if (writingA_.load() != toB) continue;
      if (queue.lines.size() < limit) queue.lines.push_back(std::move(line));
      return;
    }
  } catch (...) {
  }
}

void TVyrTrace::Flush() {
  TMutexLock lock(flushMutex_);
  FlushQueues();
}

void TVyrTrace::Stop() {
  thread_.Terminate();
  thread_.WaitFor();
}

void TVyrTrace::Execute() {
  const auto flushGuarded = [this] {
    try {
      Flush();
    } catch (...) {
      try {
        Flush();
      } catch (...) {
      }
    }
  };
  do {
    flushGuarded();
  } while (thread_.Sleep(1000));
  flushGuarded();
}

void TVyrTrace::FlushQueues() {
  const Values settings = Current();
  if (!WriteBacklog(settings)) {
    // A's lines are newer than the backlog's: they wait behind them. B is empty between
    // flushes.
    TMutexLock lockA(queueA_.mutex);
    KeepUnwritten(queueA_.lines, 0, settings);
    return;
  }
  writingA_ = true;
  if (!WriteQueue(queueA_, settings)) {
    // B's lines came after those A kept: they follow them. The switch back to A happens under
    // B's lock, so no line is added to B after the move while the same thread's next line goes
    // to A.
    TMutexLock lockB(queueB_.mutex);
    KeepUnwritten(queueB_.lines, 0, settings);
    writingA_ = false;
    return;
  }
  writingA_ = false;
  // Lines added to A since the switch are newer than any B leaves in the backlog: the next flush
  // writes them after it.
  WriteQueue(queueB_, settings);
}

bool TVyrTrace::WriteBacklog(const Values& settings) {
  if (backlog_.Empty()) return true;
  TTraceFileAppender file;
  // The server's trace quotes what stores and consoles send: for its user's eyes only.
  if (!file.Open(settings.fileName, platform::kPrivateFileMode)) return false;
  const bool complete =
      backlog_.WriteTo(file, [&settings](const TTraceStamp& stamp, uint64_t lost) {
        std::string line;
        AppendEncodedLine(
            line, FormatVyrTraceLine(stamp, "TVyrTrace", "Flush", 1, TraceLinesLostText(lost), {}),
            settings.encoding);
        return line;
      });
  file.Close();
  if (complete) CheckTraceFileSize(settings);
  return complete;
}

bool TVyrTrace::WriteQueue(Queue& queue, const Values& settings) {
  TMutexLock lock(queue.mutex);
  std::vector<std::string>& lines = queue.lines;
  if (lines.empty()) {
    // Gives the room of a burst back.
    const size_t room = queueCapacity_ / 2;
    if (lines.capacity() > room) {
      std::vector<std::string> fresh;
      fresh.reserve(room);
      lines.swap(fresh);
    }
    return true;
  }
  TTraceFileAppender file;
  size_t written = 0;
  if (file.Open(settings.fileName, platform::kPrivateFileMode)) {
    written =
        file.AppendLines(lines.size(), [&](size_t index, std::string& out) REQUIRES(queue.mutex) {
          AppendEncodedLine(out, lines[index], settings.encoding);
        });
    file.Close();
  }
  const bool complete = written == lines.size();
  KeepUnwritten(lines, written, settings);
  if (complete) CheckTraceFileSize(settings);
  return complete;
}

void TVyrTrace::KeepUnwritten(std::vector<std::string>& lines, size_t from,
                              const Values& settings) {
  for (size_t index = from; index < lines.size(); ++index) {
    if (settings.encoding == kTraceEncodingRaw) {
      backlog_.Add(std::move(lines[index]), settings.backlogLimit);
    } else {
      std::string encoded;
      AppendEncodedLine(encoded, lines[index], settings.encoding);
      backlog_.Add(std::move(encoded), settings.backlogLimit);
    }
  }
  lines.clear();
}
