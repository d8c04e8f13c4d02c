#pragma once
// What the mesorb tests share: the library bound by name as the hosts bind
// it, a small host on the test's event loop, and the suite's plain TCP
// clients on loopback.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mesorb/mesorb.h"
#include "platform/dynlib.h"
#include "platform/msgtarget.h"
#include "platform/tests/support/loopclient.h"
#include "platform/timing.h"

namespace mesorbtest {

// Frames the server sends on its own.
inline const std::string kNotEnoughBytes = "SERV0016\r\nNOT_ENOUGH_BYTES";
inline const std::string kFailCrLf = "SERV0009\r\nFAIL_CRLF";
inline const std::string kAskHost = "SERV0016\r\nGet Host Program";
inline const std::string kHostUnknown = "SERV0020\r\nHost Program:unknown";
inline const std::string kClientNotFound = "SERV0027\r\n:Client could not be found.";

// libmesorb.so loaded by the name "Mesorb" through the platform loader, with
// every export looked up by name.
struct Mesorb {
  plat::LibHandle lib = nullptr;
  MesorbServerSendTo ServerSendTo = nullptr;
  MesorbServerReceiveFrom ServerReceiveFrom = nullptr;
  MesorbCount GetNoOfClients = nullptr;
  MesorbCount GetNoOfPendingMessages = nullptr;
  MesorbCount GetPortNo = nullptr;
  MesorbCount GetNextPortNo = nullptr;
  MesorbSetNextPortNo SetNextPortNo = nullptr;
  MesorbGetNextStatus GetNextStatus = nullptr;
  MesorbSetHostName SetHostName = nullptr;
  MesorbGetHostName GetHostName = nullptr;
  MesorbCount GetServerStatus = nullptr;
  MesorbSetTestMode SetTestMode = nullptr;
  MesorbSetHostHandle SetHostHandle = nullptr;
  MesorbSetListenAddress SetListenAddress = nullptr;
  MesorbSetClientEventHandler SetClientEventHandler = nullptr;
  int* RequestAttention = nullptr;

  // Loads the library and binds every export; false (with the reason in
  // `error`) when one is missing.
  bool Load(std::string* error);
  // Gives back every reference, so the library is unmapped.
  void Unload();
};

using loopclient::Frame;
using loopclient::PumpUntil;
// Delivers everything pending now (posted messages, socket events, deletions).
void PumpPending();

// A plain TCP client on 127.0.0.1 whose every Send is one write of the
// whole text, or the test fails.
class Client : public loopclient::Client {
 public:
  using loopclient::Client::Client;
  void Send(std::string_view bytes) {
    ASSERT_TRUE(loopclient::Client::Send(bytes)) << "one write of the whole frame";
  }
};

// The suite's time scale for the life of the object: the server's time-out
// for an unfinished frame (2 s) shrinks with it.
class ScopedTimeScale {
 public:
  explicit ScopedTimeScale(double scale) : old_(plat::timeScale()) { plat::setTimeScale(scale); }
  ~ScopedTimeScale() { plat::setTimeScale(old_); }

 private:
  double old_;
};

// A frame as the host takes it from the queue.
struct Taken {
  int id;
  std::string frame;
};

// A host on the test's event loop: counts the attention messages that reach
// its message target and takes frames off the queue.
class TestHost {
 public:
  explicit TestHost(Mesorb& m);
  plat::TargetHandle handle() const { return target_.handle(); }
  // Attention messages with parameters 0, 0; anything else lands in `other`.
  int attention = 0;
  int other = 0;
  // RequestAttention as each attention message arrived.
  std::vector<int> attentionSeen;
  // Runs on every attention message after it has been counted.
  std::function<void()> onAttention;
  // Takes every queued frame, reading each one's size from its length field.
  std::vector<Taken> Drain();

 private:
  Mesorb& m_;
  plat::MessageTarget target_;
};

// Every test starts with a freshly loaded library and ends by unloading it,
// so each one meets the server as a host does after loading.
class MesorbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the server on a port the system chooses, as host "unknown" with
  // the test host's target; gives the port.
  int Start();
  std::unique_ptr<Client> Connect();

  Mesorb m;
  std::unique_ptr<TestHost> host;
};

}  // namespace mesorbtest
