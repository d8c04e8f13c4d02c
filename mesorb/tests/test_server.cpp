// The server's life as a host sees it through the exports: starting, clients
// coming and going, the status walk, replies and reports, test mode.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testkit.h"

namespace mesorbtest {
namespace {

class MesorbServer : public MesorbTest {};

TEST_F(MesorbServer, BeforeTheStartEverythingCountsZero) {
  std::string buffer(MESORB_RECEIVE_BUFFER_SIZE, '\0');
  int id = 5;
  char name[MESORB_CLIENT_NAME_SIZE] = "untouched";
  int t = 7, fr = 7, fs = 7, br = 7, res = 7;
  EXPECT_EQ(m.GetServerStatus(), 0);
  EXPECT_EQ(m.GetNoOfClients(), 0);
  EXPECT_EQ(m.GetNoOfPendingMessages(), 0);
  EXPECT_EQ(m.GetPortNo(), 0);
  EXPECT_EQ(m.GetNextPortNo(), 0);
  EXPECT_EQ(*m.RequestAttention, 0);
  EXPECT_EQ(m.ServerReceiveFrom(buffer.data(), &id), 0);
  EXPECT_EQ(m.GetNextStatus(&id, name, &t, &fr, &fs, &br, &res), 0);
  EXPECT_EQ(id, 5);
  EXPECT_STREQ(name, "untouched");
  // Not started: a reply is neither sent nor reported.
  EXPECT_EQ(m.ServerSendTo("CONT0002\r\nhi", &id), 0);
  EXPECT_EQ(*m.RequestAttention, 0);

  char hostName[MESORB_HOST_NAME_SIZE];
  EXPECT_EQ(m.GetHostName(hostName), 1);
  EXPECT_STREQ(hostName, "unknown");
}

TEST_F(MesorbServer, HostNameTakesUpTo254Characters) {
  char hostName[MESORB_HOST_NAME_SIZE];
  const std::string longest(254, 'n');
  EXPECT_EQ(m.SetHostName(longest.c_str()), 1);
  EXPECT_EQ(m.GetHostName(hostName), 1);
  EXPECT_EQ(std::string(hostName), longest);
  EXPECT_EQ(m.SetHostName(std::string(255, 'x').c_str()), 0);
  EXPECT_EQ(m.SetHostName(std::string(4000, 'y').c_str()), 0);
  EXPECT_EQ(m.GetHostName(hostName), 1);
  EXPECT_EQ(std::string(hostName), longest);
  EXPECT_EQ(m.SetHostName(""), 1);
  EXPECT_EQ(m.GetHostName(hostName), 1);
  EXPECT_STREQ(hostName, "");
  EXPECT_EQ(m.SetHostHandle(host->handle()), 0);
}

TEST_F(MesorbServer, StartsOnceOnly) {
  const int port = Start();
  EXPECT_EQ(m.GetNextPortNo(), 0);
  EXPECT_EQ(m.SetNextPortNo(0), 0);
  EXPECT_EQ(m.SetNextPortNo(port + 1), 0);
  EXPECT_EQ(m.GetServerStatus(), 1);
  EXPECT_EQ(m.GetPortNo(), port);
  auto client = Connect();
  ASSERT_TRUE(PumpUntil([&] { return m.GetNoOfClients() == 1; }));
}

TEST_F(MesorbServer, AStartWithoutAnEventLoopFailsAndMayBeRetried) {
  // A plain thread has no event loop to serve sockets: the start gives 1, as
  // always, but the status stays 0.
  int result = -5;
  std::thread plain([&] { result = m.SetNextPortNo(0); });
  plain.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(m.GetServerStatus(), 0);
  EXPECT_EQ(m.GetPortNo(), 0);
  Start();
}

TEST_F(MesorbServer, APortInUseGivesStatusMinusOneForGood) {
  // Someone else listens on the port.
  const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(other, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(other, 1), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(other, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const int taken = ntohs(a.sin_port);

  EXPECT_EQ(m.SetNextPortNo(taken), 1);
  EXPECT_EQ(m.GetServerStatus(), -1);
  EXPECT_EQ(m.GetPortNo(), 0);
  EXPECT_EQ(m.SetNextPortNo(0), 0);
  EXPECT_EQ(m.GetServerStatus(), -1);
  EXPECT_EQ(m.GetPortNo(), 0);
  close(other);
}

// The listener narrowed to one address: a malformed text is refused, and
// after the start nothing changes.
TEST_F(MesorbServer, AListenAddressNarrowsTheListener) {
  EXPECT_EQ(m.SetListenAddress("127.0.0.300"), 0);
  EXPECT_EQ(m.SetListenAddress("localhost"), 0);
  EXPECT_EQ(m.SetListenAddress("127.0.0.1"), 1);
  const int port = Start();
  EXPECT_EQ(m.SetListenAddress(""), 0);
  auto client = Connect();
  ASSERT_TRUE(PumpUntil([&] { return m.GetNoOfClients() == 1; }));
  // Another address of the machine on the same port is not the server's.
  const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(other, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(0x7f000002);  // 127.0.0.2
  EXPECT_EQ(bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  close(other);
}

// The host hears of each client that comes and goes, with its address and
// port, whether it closed or was reset.
TEST_F(MesorbServer, TheHostHearsClientsComeAndGo) {
  struct Event {
    int connected, id;
    std::string address;
    int port;
  };
  std::vector<Event> events;
  EXPECT_EQ(m.SetClientEventHandler(
                [](void* context, int connected, int id, const char* address, int port) {
                  static_cast<std::vector<Event>*>(context)->push_back({connected, id, address, port});
                },
                &events),
            1);
  Start();
  auto first = Connect();
  auto second = Connect();
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
  first->Close();
  second->Abort();
  ASSERT_TRUE(PumpUntil([&] { return events.size() == 4; }));
  EXPECT_EQ(events[0].connected, 1);
  EXPECT_EQ(events[0].id, 1);
  EXPECT_EQ(events[1].id, 2);
  for (const Event& e : events) {
    EXPECT_EQ(e.address, "127.0.0.1");
    EXPECT_GT(e.port, 0);
  }
  for (int i : {2, 3}) {
    EXPECT_EQ(events[i].connected, 0);
    const Event& came = events[static_cast<std::size_t>(events[i].id - 1)];
    EXPECT_EQ(events[i].port, came.port) << "gone from where it came";
  }
  EXPECT_EQ(m.SetClientEventHandler(nullptr, nullptr), 1);
}

TEST_F(MesorbServer, IdsCountOnAndQueuedFramesOutliveTheirClient) {
  Start();
  auto first = Connect();
  auto second = Connect();
  ASSERT_TRUE(PumpUntil([&] { return m.GetNoOfClients() == 2; }));
  first->Send(Frame("CONT", "from the first"));
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 1; }));
  first->Close();
  second->Abort();
  ASSERT_TRUE(PumpUntil([&] { return m.GetNoOfClients() == 0; }));
  EXPECT_EQ(m.GetNoOfPendingMessages(), 1);

  auto third = Connect();
  third->Send(Frame("RQST", "from the third"));
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 2; }));
  const auto taken = host->Drain();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].id, 1);
  EXPECT_EQ(taken[0].frame, Frame("CONT", "from the first"));
  EXPECT_EQ(taken[1].id, 3);
  EXPECT_EQ(taken[1].frame, Frame("RQST", "from the third"));
}

struct Status {
  int id;
  std::string name;
  int connectTime, framesReceived, framesSent, bytesReceived, reserved;
};

Status NextStatus(Mesorb& m, int id, int* result) {
  Status s{id, "", -1, -1, -1, -1, -1};
  char name[MESORB_CLIENT_NAME_SIZE + 8];
  std::memset(name, 'z', sizeof name);
  *result = m.GetNextStatus(&s.id, name, &s.connectTime, &s.framesReceived, &s.framesSent, &s.bytesReceived,
                            &s.reserved);
  s.name.assign(name, strnlen(name, sizeof name));
  return s;
}

TEST_F(MesorbServer, StatusWalkGoesRoundTheClients) {
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  Start();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(Connect());
  ASSERT_TRUE(PumpUntil([&] { return m.GetNoOfClients() == 3; }));
  const qint64 after = QDateTime::currentSecsSinceEpoch();

  // Client 1: two frames queued (15 + 16 bytes). Client 2: one refused
  // frame (answered, so one frame sent). Client 3: nothing.
  clients[0]->Send(Frame("CONT", "hello"));
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 1; }));
  clients[0]->Send(Frame("CONT", "hello!"));
  clients[1]->Send("CONT0005\n\rHello");
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 2; }));
  ASSERT_TRUE(clients[1]->WaitBytes(kFailCrLf.size()));

  int result = 0;
  std::vector<int> ids;
  std::vector<Status> seen;
  Status s = NextStatus(m, 0, &result);
  ASSERT_EQ(result, 1);
  seen.push_back(s);
  for (int i = 0; i < 4; ++i) {
    s = NextStatus(m, 1, &result);
    ASSERT_EQ(result, 1);
    seen.push_back(s);
  }
  for (const Status& st : seen) ids.push_back(st.id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 1, 2}));

  for (const Status& st : seen) {
    EXPECT_EQ(st.name, "name unknown");
    EXPECT_GE(st.connectTime, before);
    EXPECT_LE(st.connectTime, after);
    EXPECT_EQ(st.reserved, 0);
  }
  EXPECT_EQ(seen[0].framesReceived, 2);
  EXPECT_EQ(seen[0].bytesReceived, 15 + 16);
  EXPECT_EQ(seen[0].framesSent, 0);
  EXPECT_EQ(seen[1].framesReceived, 0);
  EXPECT_EQ(seen[1].bytesReceived, 0);
  EXPECT_EQ(seen[1].framesSent, 1);
  EXPECT_EQ(seen[2].framesReceived, 0);
  EXPECT_EQ(seen[2].framesSent, 0);

  // A walk as the hosts make it, after the second client has gone.
  clients[1]->Close();
  ASSERT_TRUE(PumpUntil([&] { return m.GetNoOfClients() == 2; }));
  ids.clear();
  const int firstId = NextStatus(m, 0, &result).id;
  ASSERT_EQ(result, 1);
  ids.push_back(firstId);
  for (int guard = 0; guard < 10; ++guard) {
    const int id = NextStatus(m, 1, &result).id;
    ASSERT_EQ(result, 1);
    if (id == firstId) break;
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<int>{1, 3}));

  // No client: nothing is written.
  clients.clear();
  ASSERT_TRUE(PumpUntil([&] { return m.GetNoOfClients() == 0; }));
  s = NextStatus(m, 0, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(s.id, 0);
  EXPECT_EQ(s.framesReceived, -1);
  EXPECT_EQ(s.name, std::string(MESORB_CLIENT_NAME_SIZE + 8, 'z'));
  s = NextStatus(m, 2, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(s.id, 2);
}

TEST_F(MesorbServer, RepliesGoOutAsTheirLengthFieldSays) {
  Start();
  auto client = Connect();
  client->Send(Frame("RQST", "status"));
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 1; }));
  const int id = host->Drain().at(0).id;

  struct Case {
    const char* what;
    std::string given;
    int result;
    std::string arrives;
  };
  const std::string largest = Frame("DATA", std::string(9999, 'd'));
  const std::vector<Case> cases = {
      {"a frame", Frame("INFO", "Pass preload checks"), 1, Frame("INFO", "Pass preload checks")},
      {"text past the length field stays behind", "CONT0004\r\nPass and more", 1, "CONT0004\r\nPass"},
      {"the largest frame, 10009 bytes", largest, 1, largest},
      {"text shorter than its length field", "CONT0040\r\nshort", 0, ""},
      {"length field reads negative", "CONT-003\r\nabc", 0, ""},
      {"less than a head", "CO", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(m.ServerSendTo(c.given.c_str(), &id), c.result);
    // A marker frame behind it shows where the reply ends.
    ASSERT_EQ(m.ServerSendTo("INFO0003\r\nend", &id), 1);
    ASSERT_TRUE(client->WaitBytes(c.arrives.size() + 13));
    EXPECT_EQ(client->Take(c.arrives.size() + 13), c.arrives + "INFO0003\r\nend");
    EXPECT_EQ(*m.RequestAttention, 0) << "nothing reported to the host";
  }
}

TEST_F(MesorbServer, RepliesToAbsentClientsComeBackAsReports) {
  Start();
  auto client = Connect();
  client->Send(Frame("RQST", "status"));
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 1; }));
  const int gone = host->Drain().at(0).id;
  client->Close();
  ASSERT_TRUE(PumpUntil([&] { return m.GetNoOfClients() == 0; }));
  const int attentionBefore = host->attention;

  const std::string reply = Frame("INFO", "Pass");
  const int ids[] = {gone, 0, 99};
  for (int id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(m.ServerSendTo(reply.c_str(), &id), 0);
    EXPECT_EQ(*m.RequestAttention, 1);
    const auto taken = host->Drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].id, 0);
    EXPECT_EQ(taken[0].frame, kClientNotFound);
  }
  // Reports are queued without a message.
  PumpPending();
  EXPECT_EQ(host->attention, attentionBefore);
}

TEST_F(MesorbServer, AReplyToAClientThatResetMeanwhileIsReported) {
  Start();
  auto client = Connect();
  client->Send(Frame("RQST", "status"));
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 1; }));
  const int id = host->Drain().at(0).id;
  // The reset reaches the server's socket at once; the server has not
  // looked at it yet when the host replies.
  client->Abort();
  EXPECT_EQ(m.ServerSendTo(Frame("INFO", "Pass").c_str(), &id), 0);
  EXPECT_EQ(m.GetNoOfClients(), 0);
  const auto taken = host->Drain();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].id, 0);
  EXPECT_EQ(taken[0].frame, kClientNotFound);
}

TEST_F(MesorbServer, AClientThatNeverReadsIsDisconnectedAtItsCapAndTheOthersLoseNothing) {
  const int port = Start();
  std::vector<std::unique_ptr<Client>> readers;
  for (int i = 0; i < 3; ++i) readers.push_back(Connect());
  // A small receive buffer, so that little of what is sent to it can hide
  // in the system before the server has to hold it.
  auto idle = std::make_unique<Client>(port, 4096);
  ASSERT_TRUE(PumpUntil([&] { return m.GetNoOfClients() == 4; }));
  const int idleId = 4;

  // The host sends every client the same numbered frames of 9000 bytes; the
  // readers keep up, the idle client reads nothing.
  std::string expected;
  bool dropped = false;
  int afterDrop = 0;
  for (int n = 0; n < 2000 && afterDrop < 5; ++n) {
    const std::string f = Frame("DATA", std::to_string(n) + std::string(9000, 'd'));
    expected += f;
    for (int id = 1; id <= 3; ++id) ASSERT_EQ(m.ServerSendTo(f.c_str(), &id), 1) << "frame " << n;
    if (!dropped) dropped = m.ServerSendTo(f.c_str(), &idleId) == 0;
    else ++afterDrop;
    for (auto& r : readers) r->Poll();
    PumpPending();
  }
  ASSERT_TRUE(dropped);
  EXPECT_EQ(m.GetNoOfClients(), 3);
  EXPECT_TRUE(idle->WaitClosed());
  // The host hears of it through the library's own report, without a
  // posted message.
  const auto taken = host->Drain();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].id, 0);
  EXPECT_EQ(taken[0].frame, "SERV0036\r\n:Client 4 not reading, disconnected.");
  EXPECT_EQ(host->attention, 0);
  for (auto& r : readers) {
    ASSERT_TRUE(r->WaitBytes(expected.size()));
    EXPECT_TRUE(r->inbox == expected) << "every frame, in order";
  }
}

TEST_F(MesorbServer, ABurstOf200ClientsIsAnsweredInFull) {
  // All connect before the server accepts one: the listening socket's
  // backlog holds them.
  const int port = Start();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 200; ++i) {
    clients.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(clients.back()->Connected()) << "client " << i;
    clients.back()->Send(kAskHost);
  }
  int answered = 0;
  ASSERT_TRUE(PumpUntil([&] {
    answered = 0;
    for (auto& c : clients) {
      c->Poll();
      answered += c->inbox == kHostUnknown;
    }
    return answered == 200;
  })) << answered << " of 200 answered";
  EXPECT_EQ(m.GetNoOfClients(), 200);
}

TEST_F(MesorbServer, TestModeEchoesBeforeTheHostSeesTheFrame) {
  Start();
  EXPECT_EQ(m.SetTestMode(1), 1);
  auto client = Connect();
  std::vector<std::size_t> echoedBeforeHost;
  host->onAttention = [&] {
    client->Poll();
    echoedBeforeHost.push_back(client->inbox.size());
  };
  const std::string frame = Frame("CONT", "Carry out preload checks");
  client->Send(frame);
  ASSERT_TRUE(PumpUntil([&] { return host->attention == 1; }));
  EXPECT_EQ(echoedBeforeHost, std::vector<std::size_t>{frame.size()});
  EXPECT_EQ(client->Take(frame.size()), frame);
  // Refused frames are answered, not echoed.
  client->Send("CONT0005\n\rHello");
  ASSERT_TRUE(client->WaitBytes(kFailCrLf.size()));
  EXPECT_EQ(client->Take(kFailCrLf.size()), kFailCrLf);

  int id = 0, t, fr, fs, br, res;
  char name[MESORB_CLIENT_NAME_SIZE];
  ASSERT_EQ(m.GetNextStatus(&id, name, &t, &fr, &fs, &br, &res), 1);
  EXPECT_EQ(fr, 1);
  EXPECT_EQ(fs, 2);

  // Any other mode turns the echo off.
  EXPECT_EQ(m.SetTestMode(2), 2);
  client->Send(Frame("CONT", "quiet"));
  ASSERT_TRUE(PumpUntil([&] { return host->attention == 2; }));
  client->Send(kAskHost);
  ASSERT_TRUE(client->WaitBytes(kHostUnknown.size()));
  EXPECT_EQ(client->inbox, kHostUnknown);
  EXPECT_EQ(host->Drain().size(), 2u);
}

TEST_F(MesorbServer, EachLoadStartsAfresh) {
  Start();
  auto old = Connect();
  old->Send(Frame("CONT", "before"));
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 1; }));
  ASSERT_EQ(m.SetHostName("corvane"), 1);

  // Unloading takes the listener and the connections with it.
  m.Unload();
  EXPECT_TRUE(old->WaitClosed());
  std::string error;
  ASSERT_TRUE(m.Load(&error)) << error;
  EXPECT_EQ(m.GetServerStatus(), 0);
  EXPECT_EQ(*m.RequestAttention, 0);
  char hostName[MESORB_HOST_NAME_SIZE];
  m.GetHostName(hostName);
  EXPECT_STREQ(hostName, "unknown");

  Start();
  auto fresh = Connect();
  fresh->Send(Frame("CONT", "after"));
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 1; }));
  EXPECT_EQ(host->Drain().at(0).id, 1);
}

}  // namespace
}  // namespace mesorbtest
