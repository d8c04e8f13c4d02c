// Bad input from many clients at once: random bytes, partial frames, frames
// with every kind of fault and abrupt disconnects, from client threads,
// against a running server whose host answers every frame by sending it
// back. The server must answer what it must and keep its queue and counts
// consistent.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/framing.h"
#include "testkit.h"

namespace mesorbtest {
namespace {

constexpr int kThreads = 6;
constexpr int kSessionsPerThread = 25;
constexpr int kMaxActions = 12;
const std::string kHostStorm = "SERV0018\r\nHost Program:storm";

// A client thread's view: plain blocking sockets, nothing of the event loop.
class Peer {
 public:
  explicit Peer(int port) : fd_(loopclient::ConnectLoopback(port)) {
    const timeval patience{5, 0};
    if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  }
  ~Peer() { Close(false); }
  bool Ok() const { return fd_ >= 0; }
  bool Send(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads exactly n bytes (or fails after the receive time-out).
  std::string Receive(std::size_t n) {
    std::string out;
    char buf[4096];
    while (out.size() < n) {
      const ssize_t got = recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) break;
      out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
  }
  void Close(bool reset) {
    if (fd_ < 0) return;
    if (reset) {
      const linger l{1, 0};
      setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Tally {
  std::atomic<int> sessions{0};
  std::atomic<int> echoed{0};
  std::atomic<int> answered{0};
  std::atomic<int> threadsDone{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  void Fail(const std::string& what) {
    std::lock_guard lock(mutex);
    failures.push_back(what);
  }
};

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

std::string RandomText(std::mt19937& rng, std::size_t n) {
  std::string s(n, ' ');
  for (char& c : s) c = static_cast<char>(' ' + rng() % 95);
  return s;
}

void RunClientThread(int port, unsigned seed, Tally& tally) {
  std::mt19937 rng(seed);
  const char* heads[] = {"CONT", "RQST", "DATA", "info", "EXIT"};
  for (int session = 0; session < kSessionsPerThread; ++session) {
    Peer peer(port);
    if (!peer.Ok()) {
      tally.Fail("connect failed");
      continue;
    }
    ++tally.sessions;
    const int actions = 1 + static_cast<int>(rng() % kMaxActions);
    bool open = true;
    for (int a = 0; a < actions && open; ++a) {
      const std::string good = Frame(heads[rng() % 5], RandomText(rng, 1 + rng() % 300));
      switch (rng() % 8) {
        case 0:
        case 1: {  // a good frame: the host sends it back
          if (!peer.Send(good) || peer.Receive(good.size()) != good) tally.Fail("no echo of a good frame");
          else ++tally.echoed;
          break;
        }
        case 2: {  // too short (a body-less frame at once, the others at the time-out)
          if (!peer.Send(RandomBytes(rng, 1 + rng() % 10)) || peer.Receive(kNotEnoughBytes.size()) != kNotEnoughBytes)
            tally.Fail("short frame not answered");
          else ++tally.answered;
          break;
        }
        case 3: {  // a partial frame
          if (!peer.Send(good.substr(0, 1 + rng() % (good.size() - 1))) ||
              peer.Receive(kNotEnoughBytes.size()) != kNotEnoughBytes)
            tally.Fail("partial frame not answered");
          else ++tally.answered;
          break;
        }
        case 4: {  // no CR LF
          std::string bad = good;
          bad[8] = static_cast<char>('A' + rng() % 26);
          if (!peer.Send(bad) || peer.Receive(kFailCrLf.size()) != kFailCrLf) tally.Fail("bad line end not answered");
          else ++tally.answered;
          break;
        }
        case 5: {  // asks the server itself
          if (!peer.Send(Frame("SERV", "get host program")) || peer.Receive(kHostStorm.size()) != kHostStorm)
            tally.Fail("host program not answered");
          else ++tally.answered;
          break;
        }
        case 6: {  // random bytes, then gone at once
          peer.Send(RandomBytes(rng, 11 + rng() % 600));
          peer.Close(true);
          open = false;
          break;
        }
        case 7: {  // a frame or part of one, then gone without waiting
          peer.Send(rng() % 2 ? good : good.substr(0, good.size() / 2));
          peer.Close(rng() % 2 == 0);
          open = false;
          break;
        }
      }
    }
    peer.Close(rng() % 2 == 0);
  }
  ++tally.threadsDone;
}

bool WellFormed(const std::string& f) {
  if (f.size() < 10 || f[8] != '\r' || f[9] != '\n') return false;
  return frame::ReadBodyLength(f.data()) + 10 == static_cast<int>(f.size()) && !frame::SameHead(f.substr(0, 4), "SERV");
}

class MesorbStorm : public MesorbTest {};

TEST_F(MesorbStorm, BadInputFromManyClientsLeavesTheServerConsistent) {
  // Short and partial frames are answered at the time-out for the rest of a
  // frame: 40 ms here.
  const ScopedTimeScale fast(0.02);
  const int port = Start();
  ASSERT_EQ(m.SetHostName("storm"), 1);

  int clientFrames = 0, reports = 0, refusedReplies = 0, malformed = 0, badIds = 0, inconsistent = 0;
  const auto take = [&] {
    if (*m.RequestAttention != m.GetNoOfPendingMessages()) ++inconsistent;
    for (const Taken& t : host->Drain()) {
      if (t.id == 0) {
        ++reports;
        if (t.frame != kClientNotFound) ++malformed;
        continue;
      }
      ++clientFrames;
      if (!WellFormed(t.frame)) ++malformed;
      if (t.id < 1 || t.id > kThreads * kSessionsPerThread) ++badIds;
      if (m.ServerSendTo(t.frame.c_str(), &t.id) == 0) ++refusedReplies;
    }
    // Replies to clients that have gone meanwhile leave reports behind.
    if (*m.RequestAttention != m.GetNoOfPendingMessages()) ++inconsistent;
  };
  host->onAttention = take;

  Tally tally;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(RunClientThread, port, 1000u + i, std::ref(tally));
  const bool finished = PumpUntil([&] { return tally.threadsDone == kThreads; }, 60000);
  for (auto& t : threads) t.join();
  ASSERT_TRUE(finished);
  ASSERT_TRUE(PumpUntil([&] { return m.GetNoOfClients() == 0; }));
  PumpPending();
  take();

  for (const auto& f : tally.failures) ADD_FAILURE() << f;
  EXPECT_EQ(tally.sessions, kThreads * kSessionsPerThread);
  EXPECT_GT(tally.echoed, 0);
  EXPECT_GT(tally.answered, 0);
  // Every frame a client got back went through the host; every attention
  // message stands for one client frame; every refused reply left one report.
  EXPECT_GE(clientFrames, tally.echoed.load());
  EXPECT_EQ(host->attention, clientFrames);
  EXPECT_EQ(reports, refusedReplies);
  EXPECT_EQ(malformed, 0);
  EXPECT_EQ(badIds, 0);
  EXPECT_EQ(inconsistent, 0);
  EXPECT_EQ(*m.RequestAttention, 0);
  EXPECT_EQ(m.GetNoOfPendingMessages(), 0);
  EXPECT_EQ(m.GetServerStatus(), 1);
  std::printf("storm: %d sessions, %d frames echoed, %d bad frames answered, %d client frames taken, %d reports\n",
              tally.sessions.load(), tally.echoed.load(), tally.answered.load(), clientFrames, reports);
}

}  // namespace
}  // namespace mesorbtest
