#include "platform/tests/support/roundtrips.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/framing.h"
#include "platform/tests/support/loopclient.h"

namespace loopclient {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectBatch = 5;

struct Conn {
  int fd = -1;
  frame::StreamReader in;
  Clock::time_point sent;
};

enum class Answer { NotYet, Whole, NotAFrame };

// Takes one whole answer off the front of what has arrived.
Answer TakeAnswer(frame::StreamReader& in) {
  const std::optional<frame::Item> item = in.take();
  if (!item) return Answer::NotYet;
  return item->isFrame() ? Answer::Whole : Answer::NotAFrame;
}

// One blocking round trip, outside the measurement.
bool RoundTrip(Conn& c, const std::string& frame) {
  if (send(c.fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return false;
  char buf[4096];
  Answer answer;
  while ((answer = TakeAnswer(c.in)) == Answer::NotYet) {
    const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    c.in.feed(buf, static_cast<std::size_t>(n));
  }
  return answer == Answer::Whole;
}

}  // namespace

RoundTrips MeasureRoundTrips(int port, int clients, std::size_t frames, const std::string& frame) {
  RoundTrips r;
  std::vector<Conn> conns;
  std::vector<pollfd> fds;
  bool ok = true;
  const auto connectStart = Clock::now();
  for (int first = 0; first < clients && ok; first += kConnectBatch) {
    const int last = std::min(clients, first + kConnectBatch);
    for (int i = first; i < last && ok; ++i) {
      Conn c;
      c.fd = ConnectLoopback(port);
      if (c.fd < 0) {
        ok = false;
        break;
      }
      // A guard only, for the blocking round trips of the connection phase.
      const timeval patience{10, 0};
      setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
      fds.push_back({c.fd, POLLIN, 0});
      conns.push_back(std::move(c));
    }
    for (std::size_t i = static_cast<std::size_t>(first); ok && i < conns.size(); ++i) ok = RoundTrip(conns[i], frame);
  }
  r.connectMs = std::chrono::duration<double, std::milli>(Clock::now() - connectStart).count();

  const std::size_t warmup = std::max<std::size_t>(frames / 10, static_cast<std::size_t>(clients) * 5);
  const std::size_t total = frames + warmup;
  std::vector<double> rtts;
  rtts.reserve(frames);
  std::size_t started = 0, done = 0;
  Clock::time_point measureStart;
  const auto sendOne = [&](Conn& c) {
    c.sent = Clock::now();
    ++started;
    return send(c.fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
  };
  for (auto& c : conns)
    if (ok && !sendOne(c)) ok = false;
  char buf[65536];
  while (ok && done < total) {
    // A guard only: an answer that takes ten seconds means a failure.
    if (poll(fds.data(), fds.size(), 10000) <= 0) {
      ok = false;
      break;
    }
    for (std::size_t i = 0; i < fds.size() && ok; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Conn& c = conns[i];
      const ssize_t got = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (got <= 0) {
        ok = false;
        break;
      }
      c.in.feed(buf, static_cast<std::size_t>(got));
      const Answer answer = TakeAnswer(c.in);
      if (answer == Answer::NotYet) continue;
      if (answer == Answer::NotAFrame) {
        ok = false;
        break;
      }
      const auto now = Clock::now();
      ++done;
      if (done == warmup) measureStart = now;
      if (done > warmup) rtts.push_back(std::chrono::duration<double, std::micro>(now - c.sent).count());
      if (started < total && !sendOne(c)) ok = false;
    }
  }
  const auto end = Clock::now();
  for (auto& c : conns) close(c.fd);
  if (!ok || rtts.empty()) return r;
  std::sort(rtts.begin(), rtts.end());
  r.ok = true;
  r.frames = rtts.size();
  r.medianUs = rtts[rtts.size() / 2];
  r.p99Us = rtts[std::min(rtts.size() - 1, rtts.size() * 99 / 100)];
  r.framesPerSecond = static_cast<double>(rtts.size()) / std::chrono::duration<double>(end - measureStart).count();
  return r;
}

Burst MeasureBurst(int port, int clients, const std::string& frame) {
  Burst b;
  std::vector<Conn> conns;
  std::vector<pollfd> fds;
  std::vector<bool> done(static_cast<std::size_t>(clients), false);
  bool ok = true;
  const auto start = Clock::now();
  for (int i = 0; i < clients && ok; ++i) {
    Conn c;
    c.fd = ConnectLoopback(port);
    ok = c.fd >= 0 && send(c.fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    fds.push_back({c.fd, POLLIN, 0});
    conns.push_back(std::move(c));
  }
  char buf[65536];
  while (ok && b.answered < clients) {
    // A guard only: nothing for ten seconds means a failure.
    if (poll(fds.data(), fds.size(), 10000) <= 0) {
      ok = false;
      break;
    }
    for (std::size_t i = 0; i < fds.size() && ok; ++i) {
      if (done[i] || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
      if (got <= 0) {
        ok = false;
        break;
      }
      conns[i].in.feed(buf, static_cast<std::size_t>(got));
      const Answer answer = TakeAnswer(conns[i].in);
      if (answer == Answer::NotYet) continue;
      ok = answer == Answer::Whole;
      done[i] = true;
      fds[i].events = 0;
      ++b.answered;
    }
  }
  b.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  for (auto& c : conns)
    if (c.fd >= 0) close(c.fd);
  b.ok = ok && b.answered == clients;
  return b;
}

std::vector<int> ParseCounts(const char* list) {
  std::vector<int> out;
  for (const char* p = list; *p;) {
    out.push_back(std::atoi(p));
    p = std::strchr(p, ',');
    if (!p) break;
    ++p;
  }
  return out;
}

}  // namespace loopclient
