// What a client's bytes become: refused with an answer, taken by the server
// itself, or queued for the host. Every whole frame of a client's stream
// counts, however its bytes are cut into writes; the start of a frame waits
// for its rest, up to a time-out.
#include <string>
#include <vector>

#include "testkit.h"

namespace mesorbtest {
namespace {

class MesorbFrames : public MesorbTest {};

TEST_F(MesorbFrames, MalformedFramesAreAnsweredAndNotQueued) {
  struct Case {
    const char* what;
    std::string sent;
    std::string answers;
  };
  const std::vector<Case> cases = {
      // Answered when the rest has not come within the time-out.
      {"head only", "CONT", kNotEnoughBytes},
      {"body shorter than its length field", "CONT0020\r\nshort", kNotEnoughBytes},
      // Answered at once.
      {"empty body, ten bytes in all", "CONT0000\r\n", kNotEnoughBytes},
      {"length field reads negative", "CONT-005\r\nHello", kNotEnoughBytes},
      {"LF CR instead of CR LF", "CONT0005\n\rHello", kFailCrLf},
      {"blanks instead of CR LF", "CONT0005  Hello", kFailCrLf},
      // An empty frame gives up its ten bytes; "Hello" then waits in vain.
      {"length field of letters reads 0", "CONTabcd\r\nHello", kNotEnoughBytes + kNotEnoughBytes},
      // A refusal discards what the server holds: the good frame behind the
      // bad one in the same write goes with it.
      {"a refused frame takes the rest of its write along", "CONT0005\n\rHello" + Frame("CONT", "lost"), kFailCrLf},
      {"so do bytes past a frame's end", "CONT0005\r\nHello, and more", kNotEnoughBytes},
  };
  const ScopedTimeScale fast(0.05);
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = Connect();
    client->Send(c.sent);
    ASSERT_TRUE(client->WaitBytes(c.answers.size()));
    EXPECT_EQ(client->inbox, c.answers);
    // The client's stream starts afresh: the next frame gets through.
    client->Send(kAskHost);
    ASSERT_TRUE(client->WaitBytes(c.answers.size() + kHostUnknown.size()));
    EXPECT_EQ(client->inbox, c.answers + kHostUnknown);
  }
  // Only "Hello" of the case with bytes past the frame's end was queued.
  const auto taken = host->Drain();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].frame, "CONT0005\r\nHello");
  PumpPending();
  EXPECT_EQ(host->attention, 1);
}

TEST_F(MesorbFrames, GoodFramesAreQueuedForTheHostOneMessageEach) {
  struct Case {
    const char* what;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"frame of 20 bytes", "CONT0010\r\n0123456789"},
      {"head in lower case", "cont0005\r\nHello"},
      {"length field with leading blanks", "CONT  12\r\nHello World!"},
      {"length field with trailing letters", "CONT12ab\r\nHello World!"},
      {"frame of 5000 bytes, more than one read", Frame("CONT", std::string(4990, 'A'))},
      {"largest frame, 10009 bytes", Frame("RQST", std::string(9999, 'x'))},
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
    std::string buffer(MESORB_RECEIVE_BUFFER_SIZE + 1, '\x7f');
    int id = -1;
    ASSERT_EQ(m.ServerReceiveFrom(buffer.data(), &id), 1);
    EXPECT_EQ(id, expectedId);
    EXPECT_EQ(buffer.substr(0, c.sent.size()), c.sent);
    EXPECT_EQ(buffer[c.sent.size()], '\x7f');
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

TEST_F(MesorbFrames, FramesOfOneWriteAreEachQueuedAnnouncedAndEchoedInOrder) {
  Start();
  EXPECT_EQ(m.SetTestMode(1), 1);
  auto client = Connect();
  const std::string first = Frame("CONT", "first"), second = Frame("RQST", "second");
  client->Send(first + second + kAskHost + Frame("cont", "third"));
  ASSERT_TRUE(PumpUntil([&] { return host->attention == 3; }));
  const auto taken = host->Drain();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].frame, first);
  EXPECT_EQ(taken[1].frame, second);
  EXPECT_EQ(taken[2].frame, Frame("cont", "third"));
  for (const Taken& t : taken) EXPECT_EQ(t.id, 1);
  // Each accepted frame back, the server's own answer in its place.
  const std::string expected = first + second + kHostUnknown + Frame("cont", "third");
  ASSERT_TRUE(client->WaitBytes(expected.size()));
  EXPECT_EQ(client->inbox, expected);
}

TEST_F(MesorbFrames, AFrameSplitOverThreeWritesIsDeliveredOnceWhole) {
  Start();
  auto client = Connect();
  const std::string whole = Frame("CONT", "abcdefghijklmnopqrst");
  for (const std::string& part : {whole.substr(0, 6), whole.substr(6, 10)}) {
    client->Send(part);
    ASSERT_TRUE(client->WaitServerRead());
    PumpPending();
    EXPECT_EQ(*m.RequestAttention, 0);
    client->Poll();
    EXPECT_EQ(client->inbox, "") << "no answer to a part";
  }
  client->Send(whole.substr(16));
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 1; }));
  const auto taken = host->Drain();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].frame, whole);
  PumpPending();
  EXPECT_EQ(host->attention, 1);
}

TEST_F(MesorbFrames, AnUnfinishedFrameIsRefusedAtTheTimeOutAndTheNextFrameGetsThrough) {
  const ScopedTimeScale fast(0.05);
  Start();
  auto client = Connect();
  const std::string whole = Frame("CONT", "abcdefghijklmnopqrst");
  client->Send(whole.substr(0, 12));
  ASSERT_TRUE(client->WaitBytes(kNotEnoughBytes.size()));
  EXPECT_EQ(client->Take(kNotEnoughBytes.size()), kNotEnoughBytes);
  // Its rest, late: the start of a frame of its own ("ghij" reads 0, and
  // bytes 8 and 9 are "kl"), refused with what is held.
  client->Send(whole.substr(12));
  ASSERT_TRUE(client->WaitBytes(kNotEnoughBytes.size()));
  EXPECT_EQ(client->Take(kNotEnoughBytes.size()), kNotEnoughBytes);
  client->Send(whole);
  ASSERT_TRUE(PumpUntil([&] { return *m.RequestAttention == 1; }));
  EXPECT_EQ(host->Drain().at(0).frame, whole);
  client->Poll();
  EXPECT_EQ(client->inbox, "");
}

TEST_F(MesorbFrames, AttentionCountsFollowTheQueue) {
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

TEST_F(MesorbFrames, ServerRequestsAreAnsweredByTheServerOnly) {
  struct Case {
    const char* what;
    std::string sent;
    std::string answer;  // empty: none
  };
  const std::vector<Case> cases = {
      {"as written", kAskHost, kHostUnknown},
      {"lower case", Frame("SERV", "get host program"), kHostUnknown},
      {"head in lower case", Frame("serv", "GET HOST PROGRAM"), kHostUnknown},
      {"leading white space", Frame("SERV", " \t Get Host Program"), kHostUnknown},
      {"followed by CR LF", Frame("SERV", "Get Host Program\r\n"), ""},
      {"trailing blank", Frame("SERV", "Get Host Program "), ""},
      // "SERV0008\r\nGet Host" is taken; " Program" starts a frame that
      // never ends.
      {"length field cuts the request", "SERV0008\r\nGet Host Program", kNotEnoughBytes},
      {"NUL inside the request", Frame("SERV", std::string("Get Host\0Program", 16)), ""},
      {"another request", Frame("SERV", "Get Port"), ""},
  };
  const ScopedTimeScale fast(0.05);
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = Connect();
    client->Send(c.sent);
    if (c.answer.empty()) ASSERT_TRUE(client->WaitServerRead());
    else ASSERT_TRUE(client->WaitBytes(c.answer.size()));
    EXPECT_EQ(client->Take(c.answer.size()), c.answer);
    // Nothing else came back: the answer to the next request is the next
    // thing the client gets.
    client->Send(kAskHost);
    ASSERT_TRUE(client->WaitBytes(kHostUnknown.size()));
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
