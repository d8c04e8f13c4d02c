// The signal-based link against scripted peers: frames and blocks handed
// on only after the server named itself, in order; a wrong server said
// and tried again.
#include <gtest/gtest.h>

#include "peer.h"
#include "platform/tests/support/loopclient.h"
#include "xbtclient/asynclink.h"

namespace {

using loopclient::PumpUntil;
using xbtclient::AsyncLink;
using xbtclient::ServerKind;
using xbtclienttest::Peer;

TEST(AsyncLink, HandsOnFramesInOrderOnceTheServerIsKnown) {
  // The INFO frame comes before the client has asked anything, and the DATA frame travels in the
  // same write as the name, so both must wait for the server to be known and still arrive in
  // order.
  Peer peer({"INFO0005\r\nHello", {"SERV0020\r\nHost Program:Sondrel" "DATA0003\r\n1 2"}});
  AsyncLink link(ServerKind::Sondrel, QStringLiteral("127.0.0.1"), static_cast<quint16>(peer.port()));
  std::vector<std::string> got;
  bool connectedFirst = false;
  QObject::connect(&link, &AsyncLink::frameReceived, [&](const std::string& head, const std::string& body) {
    // Records whether the link already reported Connected when the first frame reached the
    // handler.
    if (got.empty()) connectedFirst = link.state() == AsyncLink::State::Connected;
    got.push_back(head + ":" + body);
  });
  link.start();
  EXPECT_EQ(link.stateText(), QStringLiteral("connecting to sondrel at 127.0.0.1:%1\u2026").arg(peer.port()));
  ASSERT_TRUE(PumpUntil([&] { return got.size() >= 2; }));
  EXPECT_TRUE(connectedFirst);
  EXPECT_EQ(got, (std::vector<std::string>{"INFO:Hello", "DATA:1 2"}));
  EXPECT_EQ(link.stateText(), QStringLiteral("connected to sondrel at 127.0.0.1:%1").arg(peer.port()));
  EXPECT_TRUE(link.send("RQST", "Request data"));
  // 26 bytes is "SERV0016\r\n" (10) plus "Get Host Program" (16), and 22 is "RQST0012\r\n" (10)
  // plus "Request data" (12).
  ASSERT_TRUE(PumpUntil([&] { return peer.received().size() >= 26 + 22; }));
  EXPECT_EQ(peer.received(), "SERV0016\r\nGet Host Program" "RQST0012\r\nRequest data");
}

TEST(AsyncLink, AWrongServerIsSaidAndTriedAgain) {
  Peer peer({{}, {"SERV0020\r\nHost Program:Corvane"}});
  AsyncLink link(ServerKind::Sondrel, QStringLiteral("127.0.0.1"), static_cast<quint16>(peer.port()));
  link.setRetry(1000, 2000);
  int frames = 0;
  QObject::connect(&link, &AsyncLink::frameReceived, [&] { ++frames; });
  link.start();
  ASSERT_TRUE(PumpUntil([&] { return link.state() == AsyncLink::State::Disconnected; }));
  EXPECT_EQ(link.reason(), QStringLiteral("port %1 is corvane, not sondrel").arg(peer.port()));
  EXPECT_EQ(link.stateText(),
            QStringLiteral("disconnected from sondrel at 127.0.0.1:%1 (port %1 is corvane, not sondrel); retrying in 1 s")
                .arg(peer.port()));
  // The peer repeats its last answer, so a second request shows the link connected again and asked
  // again; frames stays 0 because a wrong server hands nothing on.
  ASSERT_TRUE(PumpUntil([&] { return peer.requests() >= 2; })) << "asked again after the pause";
  EXPECT_EQ(frames, 0);
}

// Blocks as the socket gave them, the server's answer cut out; without a
// retry a refused port stays disconnected with the socket's reason.
TEST(AsyncLink, HandsOnRawBlocksAndStopsWithoutARetry) {
  // The name and an INFO frame come in one write; with block delivery the SERV answer is cut out,
  // leaving only the INFO frame's bytes.
  Peer peer({{}, {"SERV0020\r\nHost Program:Corvane" "INFO0004\r\nabcd"}});
  AsyncLink link(ServerKind::Corvane, QStringLiteral("127.0.0.1"), static_cast<quint16>(peer.port()));
  link.setDelivery(AsyncLink::Delivery::Blocks, 6000);
  QByteArray blocks;
  QObject::connect(&link, &AsyncLink::blockReceived, [&](const QByteArray& b) { blocks += b; });
  link.start();
  // 14 bytes is the 10-byte head "INFO0004\r\n" plus the 4-byte body.
  ASSERT_TRUE(PumpUntil([&] { return blocks.size() >= 14; }));
  EXPECT_EQ(blocks, QByteArray("INFO0004\r\nabcd"));
  link.close(500);
  EXPECT_EQ(link.state(), AsyncLink::State::Disconnected);

  // FreePort gives a port nobody listens on, so the connection is refused; no setRetry was called,
  // so the state text must carry no retry note.
  AsyncLink refused(ServerKind::Corvane, QStringLiteral("127.0.0.1"), static_cast<quint16>(loopclient::FreePort()));
  refused.start();
  ASSERT_TRUE(PumpUntil([&] { return refused.state() == AsyncLink::State::Disconnected; }));
  EXPECT_EQ(refused.socketError(), QAbstractSocket::ConnectionRefusedError);
  EXPECT_FALSE(refused.stateText().contains(QLatin1String("retrying"))) << refused.stateText().toStdString();
}

}  // namespace
