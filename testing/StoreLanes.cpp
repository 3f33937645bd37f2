#include "testing/StoreLanes.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <queue>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Where a transaction text holds the client's date and time ("ddmmyyyy hhnnss"): the body's
// position 49 after the 18 characters of the frame.
constexpr size_t kClientDateTimePos = 18 + 49;

// "ddmmyyyy hhnnss" of the UTC time `seconds` after 1 December 2026.
std::string ClientDateTime(int64_t seconds) {
  const time_t time = 1796083200 + seconds;
  tm parts{};
  gmtime_r(&time, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%d%m%Y %H%M%S", &parts);
  return text;
}

std::string Numbered(const char* format, int64_t n) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<long long>(n));
  return text;
}

}  // namespace

struct StoreLanes::Lane {
  StoreLane connection;
  ConnectRequest terminal;
  std::string received;  // bytes read past the last whole text
  Clock::time_point sentAt;
  Clock::time_point due;    // when its last transaction was due to go
  std::string outstanding;  // the TxnRef awaiting its reply; empty when none
  int64_t next = 0;
  int64_t index = 0;  // in lanes_
};

double LaneFigures::LatencyPercentileUs(int percent) const {
  if (LatenciesUs.empty()) return 0;
  std::vector<double> sorted = LatenciesUs;
  const size_t index = std::min(sorted.size() - 1, sorted.size() * percent / 100);
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(index), sorted.end());
  return sorted[index];
}

ConnectRequest StoreLanes::Terminal(int n) {
  ConnectRequest terminal;
  terminal.VyrClientID = Numbered("LANE%05lld", n);
  terminal.CaID = Numbered("STORE%05lld", n);
  terminal.CatID = Numbered("T%07lld", n);
  terminal.IPAddress = "10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
  return terminal;
}

StoreLanes::StoreLanes(int port, int count, int64_t firstNumber)
    : epoll_(epoll_create1(EPOLL_CLOEXEC)) {
  lanes_.reserve(static_cast<size_t>(count));
  for (int n = 0; n < count && error_.empty(); ++n) {
    Lane lane{StoreLane(port), Terminal(n), {}, {}, {}, {}, firstNumber, n};
    if (!lane.connection.Connected()) {
      error_ = "lane " + std::to_string(n) + " cannot connect";
    } else if (!lane.connection.RunConnectSequence(lane.terminal)) {
      error_ = "lane " + std::to_string(n) + " did not complete its connect sequence";
    }
    lanes_.push_back(std::move(lane));
  }
  for (size_t i = 0; i < lanes_.size() && error_.empty(); ++i) {
    const int fd = lanes_[i].connection.Fd();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = i;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }
}

StoreLanes::~StoreLanes() { close(epoll_); }

void StoreLanes::SendNext(Lane& lane, LaneFigures& figures) {
  const int64_t n = lane.next++;
  // 16 characters: the lane and the transaction's number in it.
  lane.outstanding = lane.terminal.VyrClientID.substr(4) + Numbered("-%010lld", n);
  std::string text = TransactionText(
      lane.terminal.VyrClientID, lane.terminal.CaID, lane.terminal.CatID, lane.terminal.Acquirer,
      "4564456445644564", lane.outstanding, Numbered("%06lld", n % 1000000));
  // Each transaction a second of its own, as the lanes of a store rarely share one.
  Put(text, kClientDateTimePos,
      ClientDateTime(n * static_cast<int64_t>(lanes_.size()) + lane.index));
  lane.sentAt = Clock::now();
  // A lane whose send fails is closed by the server; its close ends it.
  if (lane.connection.Send(text)) {
    ++figures.Sent;
    ++due_;
  } else {
    lane.outstanding.clear();
  }
}

int StoreLanes::Receive(Lane& lane, LaneFigures& figures) {
  char buffer[4096];
  // The texts that came before a close are taken all the same.
  bool closed = false;
  while (!closed) {
    const ssize_t n = recv(lane.connection.Fd(), buffer, sizeof buffer, 0);
    if (n > 0) {
      lane.received.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else if (n == 0 || errno != EINTR) {
      closed = true;
    }
  }
  int replies = 0;
  for (;;) {
    std::string& data = lane.received;
    if (data.size() < 5) break;
    const size_t length = static_cast<size_t>(std::stoi(data.substr(1, 4)));
    if (data[0] != '#' || length < 5) return -1;  // not a text of the server
    if (data.size() < length) break;
    const std::string text = data.substr(5, length - 5);
    data.erase(0, length);
    // Other texts (heartbeat requests) are not what the lane waits for.
    if (ReplyKind(text) != "B0" || lane.outstanding.empty()) continue;
    figures.LatenciesUs.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - lane.sentAt).count());
    ++figures.Replies;
    ++replies;
    (text.substr(18, 2) == "00" ? figures.Acknowledged : figures.Refused)
        .push_back(lane.outstanding);
    lane.outstanding.clear();
    --due_;
  }
  return closed ? -1 : replies;
}

LaneFigures StoreLanes::Run(const std::function<bool(const LaneFigures&)>& keepGoing,
                            std::chrono::microseconds pace, std::chrono::milliseconds silence) {
  LaneFigures figures;
  due_ = 0;
  int open = 0;
  // Lanes waiting to send, by the time their next transaction is due; the first sends spread
  // over one pace.
  using Slot = std::pair<Clock::time_point, size_t>;
  std::priority_queue<Slot, std::vector<Slot>, std::greater<>> waiting;
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < lanes_.size(); ++i) {
    if (!lanes_[i].connection.Connected()) continue;
    ++open;
    waiting.push({start + pace * static_cast<int64_t>(i) / static_cast<int64_t>(lanes_.size()), i});
  }
  std::vector<epoll_event> events(256);
  Clock::time_point lastReply = start;
  while (open > 0 && (due_ > 0 || !waiting.empty())) {
    const Clock::time_point now = Clock::now();
    while (!waiting.empty() && waiting.top().first <= now) {
      Lane& lane = lanes_[waiting.top().second];
      lane.due = waiting.top().first;
      waiting.pop();
      if (lane.connection.Connected() && keepGoing(figures)) SendNext(lane, figures);
    }
    if (due_ == 0 && waiting.empty()) break;
    if (due_ > 0 && now - lastReply > silence) {
      figures.Error = "no reply for " + std::to_string(silence.count()) + " ms";
      break;
    }
    // To the microsecond: a wait rounded to whole milliseconds would send lanes due apart at once.
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(silence);
    if (!waiting.empty())
      wait = std::clamp<std::chrono::nanoseconds>(waiting.top().first - Clock::now(),
                                                  std::chrono::nanoseconds(0), wait);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>((wait - seconds).count())};
    const int count =
        epoll_pwait2(epoll_, events.data(), static_cast<int>(events.size()), &timeout, nullptr);
    for (int e = 0; e < count; ++e) {
      const size_t index = events[e].data.u64;
      Lane& lane = lanes_[index];
      if (!lane.connection.Connected()) continue;
      const int replies = Receive(lane, figures);
      if (replies > 0) {
        lastReply = Clock::now();
        // A pace after it was due, not after it went: a late send does not move the lane, so the
        // lanes stay spread over the pace instead of drifting into bursts.
        waiting.push({lane.due + pace, index});
      } else if (replies < 0) {
        lane.connection.Close();
        if (!lane.outstanding.empty()) --due_;
        lane.outstanding.clear();
        ++figures.LanesClosed;
        --open;
      }
    }
  }
  return figures;
}

}  // namespace testing_support
