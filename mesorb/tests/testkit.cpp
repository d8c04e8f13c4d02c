#include "testkit.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "platform/framing.h"

namespace mesorbtest {

namespace {

template <typename Fn>
bool Bind(plat::LibHandle lib, const char* name, Fn& fn, std::string* error) {
  fn = reinterpret_cast<Fn>(plat::getProcAddress(lib, name));
  if (!fn && error) *error += std::string("GetProcAddress Error:\n") + name + "\n";
  return fn != nullptr;
}

}  // namespace

bool Mesorb::Load(std::string* error) {
  lib = plat::loadLibrary("Mesorb");
  if (!lib) {
    if (error) *error = "LoadLibrary Error: " + plat::lastLibraryError();
    return false;
  }
  bool ok = true;
  ok &= Bind(lib, "ServerSendTo", ServerSendTo, error);
  ok &= Bind(lib, "ServerReceiveFrom", ServerReceiveFrom, error);
  ok &= Bind(lib, "GetNoOfClients", GetNoOfClients, error);
  ok &= Bind(lib, "GetNoOfPendingMessages", GetNoOfPendingMessages, error);
  ok &= Bind(lib, "GetPortNo", GetPortNo, error);
  ok &= Bind(lib, "GetNextPortNo", GetNextPortNo, error);
  ok &= Bind(lib, "SetNextPortNo", SetNextPortNo, error);
  ok &= Bind(lib, "GetNextStatus", GetNextStatus, error);
  ok &= Bind(lib, "SetHostName", SetHostName, error);
  ok &= Bind(lib, "GetHostName", GetHostName, error);
  ok &= Bind(lib, "GetServerStatus", GetServerStatus, error);
  ok &= Bind(lib, "SetTestMode", SetTestMode, error);
  ok &= Bind(lib, "SetHostHandle", SetHostHandle, error);
  ok &= Bind(lib, "SetListenAddress", SetListenAddress, error);
  ok &= Bind(lib, "SetClientEventHandler", SetClientEventHandler, error);
  ok &= Bind(lib, "RequestAttention", RequestAttention, error);
  return ok;
}

void Mesorb::Unload() {
  if (lib) plat::unloadLibraryCompletely(lib);
  lib = nullptr;
}

void PumpPending() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ---------------------------------------------------------------------------

TestHost::TestHost(Mesorb& m) : m_(m) {
  target_.setMessageHandler([this](unsigned msg, qintptr w, qintptr l) {
    if (msg != MESORB_MSG_ATTENTION || w != 0 || l != 0) {
      ++other;
      return;
    }
    ++attention;
    // A message posted just before an unload may arrive after it.
    if (!m_.lib) return;
    attentionSeen.push_back(*m_.RequestAttention);
    if (onAttention) onAttention();
  });
}

std::vector<Taken> TestHost::Drain() {
  std::vector<Taken> out;
  std::string buffer(MESORB_RECEIVE_BUFFER_SIZE, '\0');
  while (*m_.RequestAttention > 0) {
    int id = -1;
    if (m_.ServerReceiveFrom(buffer.data(), &id) != 1) break;
    const int size = frame::ReadBodyLength(buffer.data()) + frame::kHeaderSize;
    out.push_back({id, buffer.substr(0, static_cast<std::size_t>(size))});
  }
  return out;
}

// ---------------------------------------------------------------------------

void MesorbTest::SetUp() {
  std::string error;
  ASSERT_TRUE(m.Load(&error)) << error;
  host = std::make_unique<TestHost>(m);
}

void MesorbTest::TearDown() {
  PumpPending();
  m.Unload();
  // Nothing keeps the library in memory: the next load starts afresh.
  EXPECT_EQ(plat::findLoadedLibrary("Mesorb"), nullptr);
  PumpPending();
  host.reset();
}

int MesorbTest::Start() {
  EXPECT_EQ(m.SetNextPortNo(0), 1);
  m.SetHostHandle(host->handle());
  EXPECT_EQ(m.GetServerStatus(), 1);
  const int port = m.GetPortNo();
  EXPECT_GT(port, 0);
  return port;
}

std::unique_ptr<Client> MesorbTest::Connect() {
  auto c = std::make_unique<Client>(m.GetPortNo());
  EXPECT_TRUE(c->Connected());
  return c;
}

}  // namespace mesorbtest
