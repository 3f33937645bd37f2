#include "testing/StoreLanes.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <queue>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Where a transaction text holds the client's date and time ("ddmmyyyy hhnnss"): the body's
// position 49 after the 18 characters of the frame.
constexpr size_t kClientDateTimePos = 18 + 49;
// ... the journal type, and the bank's date ("ddmmyy") and time ("hhnnss").
constexpr size_t kJournalTypePos = 18 + 64;
constexpr size_t kBankDatePos = 18 + 74;
constexpr size_t kBankTimePos = 18 + 80;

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
  Lane(int port, int n, int64_t firstNumber)
      : connection(port), terminal(Terminal(n)), next(firstNumber), index(n) {}

  StoreLane connection;
  ConnectRequest terminal;
  std::string received;  // bytes read past the last whole text
  Clock::time_point sentAt;
  Clock::time_point due;    // when its last transaction was due to go
  std::string outstanding;  // the TxnRef awaiting its reply; empty when none
  int64_t next = 0;
  int64_t index = 0;  // in lanes_
  // Its last transaction as sent, its TxnRef, how often it went and how many replies it had.
  std::string text;
  std::string lastRef;
  int sends = 0;
  int answers = 0;
  bool acknowledged = false;  // one of its replies so far was "00"
  bool scheduled = false;     // waiting for its next send's time
  bool inSequence = false;    // the connect sequence of a new connection runs
  // When the lane gives its connection up for a new one (with resends only).
  Clock::time_point giveUp = Clock::time_point::max();
};

double LaneFigures::LatencyPercentileUs(int percent) const {
  if (LatenciesUs.empty()) return 0;
  std::vector<double> sorted = LatenciesUs;
  const size_t index = std::min(sorted.size() - 1, sorted.size() * percent / 100);
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(index), sorted.end());
  return sorted[index];
}

LaneFigures::Wait LaneFigures::LongestWaitAfter(Clock::time_point moment,
                                                Clock::time_point end) const {
  Wait longest;
  for (size_t lane = 0; lane < ReplyTimes.size(); ++lane) {
    const auto& times = ReplyTimes[lane];
    const auto next = std::upper_bound(times.begin(), times.end(), moment);
    const Clock::duration wait = (next == times.end() ? end : *next) - moment;
    if (longest.Lane < 0 || wait > longest.Longest) longest = {wait, static_cast<int>(lane)};
  }
  return longest;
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
    : port_(port), epoll_(epoll_create1(EPOLL_CLOEXEC)), resendAfter_(0) {
  lanes_.reserve(static_cast<size_t>(count));
  for (int n = 0; n < count && error_.empty(); ++n) {
    Lane lane(port, n, firstNumber);
    if (!lane.connection.Connected()) {
      error_ = "lane " + std::to_string(n) + " cannot connect";
    } else if (!lane.connection.RunConnectSequence(lane.terminal)) {
      error_ = "lane " + std::to_string(n) + " did not complete its connect sequence";
    }
    lanes_.push_back(std::move(lane));
  }
  for (size_t i = 0; i < lanes_.size() && error_.empty(); ++i) Watch(i);
}

StoreLanes::~StoreLanes() { close(epoll_); }

void StoreLanes::Watch(size_t index) {
  const int fd = lanes_[index].connection.Fd();
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = index;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
}

void StoreLanes::SendNext(Lane& lane, LaneFigures& figures) {
  const int64_t n = lane.next++;
  const bool resending = resendAfter_.count() > 0;
  // 16 characters: the lane and the transaction's number in it.
  lane.outstanding = lane.terminal.VyrClientID.substr(4) + Numbered("-%010lld", n);
  // The duplicate check takes a STAN of 0 for none, which matches nothing: resending lanes'
  // STANs start at 1.
  std::string text =
      TransactionText(lane.terminal.VyrClientID, lane.terminal.CaID, lane.terminal.CatID,
                      lane.terminal.Acquirer, "4564456445644564", lane.outstanding,
                      Numbered("%06lld", resending ? n % 999999 + 1 : n % 1000000));
  // Each transaction a second of its own, as the lanes of a store rarely share one.
  const std::string dateTime = ClientDateTime(n * static_cast<int64_t>(lanes_.size()) + lane.index);
  Put(text, kClientDateTimePos, dateTime);
  if (resending) {
    Put(text, kJournalTypePos, "P");
    Put(text, kBankDatePos, dateTime.substr(0, 4) + dateTime.substr(6, 2));
    Put(text, kBankTimePos, dateTime.substr(9, 6));
  }
  lane.text = std::move(text);
  lane.lastRef = lane.outstanding;
  lane.sends = 0;
  lane.answers = 0;
  lane.acknowledged = false;
  if (resending) {
    // One that fails goes again on the next connection.
    ++figures.Sent;
    ++due_;
    Transmit(lane);
    return;
  }
  lane.sentAt = Clock::now();
  // A lane whose send fails is closed by the server; its close ends it.
  if (lane.connection.Send(lane.text)) {
    ++figures.Sent;
    ++due_;
    ++lane.sends;
  } else {
    lane.outstanding.clear();
  }
}

void StoreLanes::Transmit(Lane& lane) {
  lane.sentAt = Clock::now();
  lane.giveUp = lane.sentAt + resendAfter_;
  ++lane.sends;
  lane.connection.Send(lane.text);
}

void StoreLanes::Reconnect(Lane& lane, LaneFigures& figures) {
  lane.connection = StoreLane(port_);
  lane.received.clear();
  lane.giveUp = Clock::now() + resendAfter_;
  // One that cannot connect (the store port closed) tries again at its next give-up time.
  lane.inSequence = lane.connection.Connected();
  if (!lane.inSequence) return;
  ++figures.Reconnections;
  Watch(static_cast<size_t>(lane.index));
  lane.connection.Send(ConnectText(lane.terminal));
}

StoreLanes::Received StoreLanes::Receive(Lane& lane, LaneFigures& figures) {
  Received got;
  char buffer[4096];
  // The texts that came before a close are taken all the same.
  while (!got.closed) {
    const ssize_t n = recv(lane.connection.Fd(), buffer, sizeof buffer, 0);
    if (n > 0) {
      lane.received.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else if (n == 0 || errno != EINTR) {
      got.closed = true;
    }
  }
  for (;;) {
    std::string& data = lane.received;
    if (data.size() < 5) break;
    const size_t length = static_cast<size_t>(std::stoi(data.substr(1, 4)));
    if (data[0] != '#' || length < 5) {  // not a text of the server
      got.closed = true;
      break;
    }
    if (data.size() < length) break;
    const std::string text = data.substr(5, length - 5);
    data.erase(0, length);
    const std::string kind = ReplyKind(text);
    if (lane.inSequence) {
      // Each step of the sequence gives it another time-out.
      lane.giveUp = Clock::now() + resendAfter_;
      if (kind == "E2") {
        lane.inSequence = false;
        lane.giveUp = Clock::time_point::max();
        got.connected = true;
      } else if (kind[0] == 'C' || kind[0] == 'F' || kind[0] == 'G') {
        lane.connection.Send(SequenceAnswer(kind, lane.terminal.VyrClientID));
      }
    }
    // Other texts (heartbeat requests) are not what the lane waits for.
    if (kind != "B0") continue;
    const bool acknowledged = text.substr(18, 2) == "00";
    if (!lane.outstanding.empty() && lane.inSequence) {
      // A reply to a send on a connection given up, which the server gives the new one: the
      // transaction goes again all the same once the sequence is through, and the reply to that
      // is its final one.
      ++lane.answers;
      ++figures.LateReplies;
      lane.acknowledged = lane.acknowledged || acknowledged;
    } else if (!lane.outstanding.empty()) {
      const Clock::time_point now = Clock::now();
      figures.LatenciesUs.push_back(
          std::chrono::duration<double, std::micro>(now - lane.sentAt).count());
      figures.ReplyTimes[static_cast<size_t>(lane.index)].push_back(now);
      ++figures.Replies;
      (acknowledged || lane.acknowledged ? figures.Acknowledged : figures.Refused)
          .push_back(lane.outstanding);
      lane.outstanding.clear();
      ++lane.answers;
      --due_;
      if (!lane.inSequence) lane.giveUp = Clock::time_point::max();
      got.answered = true;
    } else if (lane.answers < lane.sends) {
      // Another send's reply: a transaction answered "00" by any of them is stored.
      ++lane.answers;
      ++figures.LateReplies;
      const auto refused =
          std::find(figures.Refused.rbegin(), figures.Refused.rend(), lane.lastRef);
      if (acknowledged && refused != figures.Refused.rend()) {
        figures.Refused.erase(std::next(refused).base());
        figures.Acknowledged.push_back(lane.lastRef);
      }
    } else {
      ++figures.StrayReplies;
    }
  }
  return got;
}

LaneFigures StoreLanes::Run(const std::function<bool(const LaneFigures&)>& keepGoing,
                            std::chrono::microseconds pace, std::chrono::milliseconds silence,
                            std::chrono::milliseconds resendAfter) {
  LaneFigures figures;
  figures.ReplyTimes.resize(lanes_.size());
  due_ = 0;
  resendAfter_ = resendAfter;
  const bool resending = resendAfter.count() > 0;
  int open = 0;
  // Lanes waiting to send, by the time their next transaction is due; the first sends spread
  // over one pace.
  using Slot = std::pair<Clock::time_point, size_t>;
  std::priority_queue<Slot, std::vector<Slot>, std::greater<>> waiting;
  const auto schedule = [&](Lane& lane, Clock::time_point at) {
    if (lane.scheduled) return;
    lane.scheduled = true;
    waiting.push({at, static_cast<size_t>(lane.index)});
  };
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < lanes_.size(); ++i) {
    Lane& lane = lanes_[i];
    lane.scheduled = false;
    lane.outstanding.clear();
    // Resending, a lane without a connection connects at once.
    if (resending && !lane.connection.Connected()) lane.giveUp = start;
    if (!resending && !lane.connection.Connected()) continue;
    ++open;
    if (!lane.inSequence)
      schedule(lane, start + pace * static_cast<int64_t>(i) / static_cast<int64_t>(lanes_.size()));
  }
  std::vector<epoll_event> events(256);
  Clock::time_point lastReply = start;
  for (;;) {
    Clock::time_point now = Clock::now();
    // Lanes between connections or in their connect sequence, and the next give-up time.
    int unsettled = 0;
    Clock::time_point nextGiveUp = Clock::time_point::max();
    if (resending) {
      for (Lane& lane : lanes_) {
        if (lane.giveUp <= now) Reconnect(lane, figures);
        if (!lane.connection.Connected() || lane.inSequence) ++unsettled;
        nextGiveUp = std::min(nextGiveUp, lane.giveUp);
      }
    }
    while (!waiting.empty() && waiting.top().first <= now) {
      Lane& lane = lanes_[waiting.top().second];
      lane.due = waiting.top().first;
      lane.scheduled = false;
      waiting.pop();
      // A lane between connections is scheduled again once its sequence is through.
      if (lane.connection.Connected() && !lane.inSequence && keepGoing(figures))
        SendNext(lane, figures);
    }
    if (open == 0 || (due_ == 0 && waiting.empty() && unsettled == 0)) break;
    if ((due_ > 0 || unsettled > 0) && now - lastReply > silence) {
      figures.Error = "no reply for " + std::to_string(silence.count()) + " ms (" +
                      std::to_string(due_) + " due, " + std::to_string(unsettled) +
                      " lanes without a connection or in their connect sequence)";
      break;
    }
    // To the microsecond: a wait rounded to whole milliseconds would send lanes due apart at once.
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(silence);
    Clock::time_point wake = nextGiveUp;
    if (!waiting.empty()) wake = std::min(wake, waiting.top().first);
    if (wake != Clock::time_point::max())
      wait = std::clamp<std::chrono::nanoseconds>(wake - Clock::now(), std::chrono::nanoseconds(0),
                                                  wait);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>((wait - seconds).count())};
    const int count =
        epoll_pwait2(epoll_, events.data(), static_cast<int>(events.size()), &timeout, nullptr);
    for (int e = 0; e < count; ++e) {
      const size_t index = events[e].data.u64;
      Lane& lane = lanes_[index];
      if (!lane.connection.Connected()) continue;
      const Received got = Receive(lane, figures);
      now = Clock::now();
      if (got.answered || got.connected) lastReply = now;
      if (got.closed && resending) {
        // It connects again when its time comes.
        lane.connection.Close();
        lane.inSequence = false;
        if (lane.giveUp == Clock::time_point::max()) lane.giveUp = now + resendAfter_;
      } else if (got.closed) {
        lane.connection.Close();
        if (!lane.outstanding.empty()) --due_;
        lane.outstanding.clear();
        ++figures.LanesClosed;
        --open;
      } else if (got.connected && !lane.outstanding.empty()) {
        ++figures.Resends;
        Transmit(lane);
      } else if (got.connected || (got.answered && !lane.inSequence)) {
        // A pace after it was due, not after it went: a late send does not move the lane, so the
        // lanes stay spread over the pace instead of drifting into bursts.
        schedule(lane, lane.due + pace);
      }
    }
  }
  return figures;
}

}  // namespace testing_support
