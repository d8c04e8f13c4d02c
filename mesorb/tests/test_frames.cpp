// What a client's bytes become: refused with an answer, taken by the server
// itself, or queued for the host. One read event is checked as one frame.
#include <string>
#include <vector>

#include "testkit.h"

namespace mesorbtest {
namespace {

class Frames : public MesorbTest {};

TEST_F(Frames, MalformedFramesAreAnsweredAndNotQueued) {
  struct Case {
    const char* what;
    std::string sent;
    std::string answers;
  };
  const std::vector<Case> cases = {
      {"head only", "CONT", kNotEnoughBytes},
      {"empty body, ten bytes in all", "CONT0000\r\n", kNotEnoughBytes},
      {"body shorter than its length field", "CONT0020\r\nshort", kNotEnoughBytes},
      {"length field reads negative", "CONT-005\r\nHello", kNotEnoughBytes},
      {"LF CR instead of CR LF", "CONT0005\n\rHello", kFailCrLf},
      {"blanks instead of CR LF", "CONT0005  Hello", kFailCrLf},
      // One read event takes 4096 bytes: the frame is short of its length
      // field, and the remaining 904 bytes ('A's) are checked on their own.
      {"frame of 5000 bytes", Frame("CONT", std::string(4990, 'A')), kNotEnoughBytes + kFailCrLf},
      {"frame of 4097 bytes", Frame("CONT", std::string(4087, 'B')), kNotEnoughBytes + kNotEnoughBytes},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = Connect();
    client->Send(c.sent);
    ASSERT_TRUE(client->WaitBytes(c.answers.size()));
    EXPECT_EQ(client->inbox, c.answers);
    EXPECT_EQ(m.GetNoOfPendingMessages(), 0);
    EXPECT_EQ(*m.RequestAttention, 0);
  }
  PumpPending();
  EXPECT_EQ(host->attention, 0);
}

TEST_F(Frames, GoodFramesAreQueuedForTheHostOneMessageEach) {
  struct Case {
    const char* what;
    std::string sent;
    std::string queued;
  };
  const std::string big = Frame("RQST", std::string(4086, 'x'));
  const std::vector<Case> cases = {
      {"frame of 20 bytes", "CONT0010\r\n0123456789", "CONT0010\r\n0123456789"},
      {"head in lower case", "cont0005\r\nHello", "cont0005\r\nHello"},
      {"length field with leading blanks", "CONT  12\r\nHello World!", "CONT  12\r\nHello World!"},
      {"length field with trailing letters", "CONT12ab\r\nHello World!", "CONT12ab\r\nHello World!"},
      {"length field of letters reads 0", "CONTabcd\r\nHello", "CONTabcd\r\n"},
      {"bytes past the length field are dropped", "CONT0005\r\nHello, and more", "CONT0005\r\nHello"},
      {"second frame of the same write is lost", "CONT0005\r\nHelloRQST0005\r\nWorld", "CONT0005\r\nHello"},
      {"frame of 4096 bytes, one whole read", big, big},
  };
  Start();
  int expectedId = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = Connect();
    ++expectedId;
    const int attentionBefore = host->attention;
    client->Send(c.sent);
    ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 1; }));
    EXPECT_EQ(m.GetNoOfPendingMessages(), 1);

    // The frame is handed over whole, without a terminator.
    std::string buffer(MESORB_RECEIVE_BUFFER_SIZE, '\x7f');
    int id = -1;
    ASSERT_EQ(m.ServerReceiveFrom(buffer.data(), &id), 1);
    EXPECT_EQ(id, expectedId);
    EXPECT_EQ(buffer.substr(0, c.queued.size()), c.queued);
    EXPECT_EQ(buffer[c.queued.size()], '\x7f');
    EXPECT_EQ(*m.RequestAttention, 0);
    EXPECT_EQ(m.ServerReceiveFrom(buffer.data(), &id), 0);

    // Exactly one attention message.
    PumpPending();
    EXPECT_EQ(host->attention, attentionBefore + 1);

    // The client got no answer: the first thing it gets is the answer to a
    // later request.
    client->Send(kAskHost);
    ASSERT_TRUE(client->WaitBytes(kHostUnknown.size()));
    EXPECT_EQ(client->inbox, kHostUnknown);
  }
  EXPECT_EQ(host->other, 0);
}

TEST_F(Frames, AttentionCountsFollowTheQueue) {
  Start();
  host->onAttention = [&] { EXPECT_EQ(*m.RequestAttention, m.GetNoOfPendingMessages()); };
  auto a = Connect();
  auto b = Connect();
  a->Send(Frame("CONT", "first"));
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 1; }));
  b->Send(Frame("RQST", "second"));
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 2; }));
  a->Send(Frame("CONT", "third"));
  ASSERT_TRUE(PumpUntil([&] { return host->attention == 3; }));
  for (int seen : host->attentionSeen) EXPECT_GE(seen, 1);
  EXPECT_EQ(m.GetNoOfPendingMessages(), 3);

  const auto taken = host->Drain();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].id, 1);
  EXPECT_EQ(taken[0].frame, Frame("CONT", "first"));
  EXPECT_EQ(taken[1].id, 2);
  EXPECT_EQ(taken[1].frame, Frame("RQST", "second"));
  EXPECT_EQ(taken[2].id, 1);
  EXPECT_EQ(taken[2].frame, Frame("CONT", "third"));
  EXPECT_EQ(*m.RequestAttention, 0);
  EXPECT_EQ(m.GetNoOfPendingMessages(), 0);
}

TEST_F(Frames, AFrameSplitOverTwoReadsIsTwoBadFrames) {
  Start();
  auto client = Connect();
  const std::string whole = Frame("CONT", "abcdefghijklmnopqrst");
  client->Send(whole.substr(0, 12));
  ASSERT_TRUE(client->WaitBytes(kNotEnoughBytes.size()));
  EXPECT_EQ(client->Take(kNotEnoughBytes.size()), kNotEnoughBytes);
  // "cdefghijklmnopqrst": its length field "ghij" reads 0, bytes 8 and 9 are
  // "kl".
  client->Send(whole.substr(12));
  ASSERT_TRUE(client->WaitBytes(kFailCrLf.size()));
  EXPECT_EQ(client->inbox, kFailCrLf);
  EXPECT_EQ(m.GetNoOfPendingMessages(), 0);
}

TEST_F(Frames, ServerRequestsAreAnsweredByTheServerOnly) {
  struct Case {
    const char* what;
    std::string sent;
    bool answered;
  };
  const std::vector<Case> cases = {
      {"as written", kAskHost, true},
      {"lower case", Frame("SERV", "get host program"), true},
      {"head in lower case", Frame("serv", "GET HOST PROGRAM"), true},
      {"leading white space", Frame("SERV", " \t Get Host Program"), true},
      {"followed by CR LF", Frame("SERV", "Get Host Program\r\n"), false},
      {"trailing blank", Frame("SERV", "Get Host Program "), false},
      {"length field cuts the request", "SERV0008\r\nGet Host Program", false},
      {"NUL inside the request", Frame("SERV", std::string("Get Host\0Program", 16)), false},
      {"another request", Frame("SERV", "Get Port"), false},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = Connect();
    client->Send(c.sent);
    if (c.answered) {
      ASSERT_TRUE(client->WaitBytes(kHostUnknown.size()));
    } else {
      ASSERT_TRUE(client->WaitServerRead());
      // Nothing came back: the answer to the next request is the first thing
      // the client gets.
      client->Send(kAskHost);
      ASSERT_TRUE(client->WaitBytes(kHostUnknown.size()));
    }
    EXPECT_EQ(client->inbox, kHostUnknown);
    EXPECT_EQ(m.GetNoOfPendingMessages(), 0);
  }

  // The answer carries the name the host gives itself.
  ASSERT_EQ(m.SetHostName("sondrel"), 1);
  auto client = Connect();
  client->Send(kAskHost);
  const std::string named = "SERV0020\r\nHost Program:sondrel";
  ASSERT_TRUE(client->WaitBytes(named.size()));
  EXPECT_EQ(client->inbox, named);

  PumpPending();
  EXPECT_EQ(host->attention, 0);
}

}  // namespace
}  // namespace mesorbtest
