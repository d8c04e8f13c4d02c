#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framing.h"

namespace {

struct BuildCase {
  const char* name;
  std::string head;
  std::string body;
  std::string expected;
};

TEST(Framing, BuildsFramesByTheTwoPassMethod) {
  const std::string body9998(9998, 'a');
  const std::string body9999(9999, 'a');
  const BuildCase cases[] = {
      {"ordinary", "CONT", "Carry out preload checks", "CONT0024\r\nCarry out preload checks"},
      {"empty body", "INFO", "", "INFO0000\r\n"},
      {"largest body", "DATA", body9998, "DATA9998\r\n" + body9998},
      {"too long", "DATA", body9999, "INFO0005\r\nError"},
      {"NUL ends the body", "CONT", std::string("ab\0cd", 5), "CONT0002\r\nab"},
      // The length field counts everything after the first ten bytes, so a
      // short head moves it: the field is what a reader will use.
      {"three-character head", "ABC", "xyz", "ABC0002\r\nxyz"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame::Build(c.head, c.body), c.expected) << c.name;
}

TEST(Framing, ReadsTheLengthFieldLikeAtoi) {
  const struct {
    const char* frame;
    int expected;
  } cases[] = {
      {"CONT0024\r\n", 24}, {"CONT  12\r\n", 12}, {"CONT12ab\r\n", 12}, {"CONTabcd\r\n", 0},
      {"CONT-012\r\n", -12}, {"CONT+999\r\n", 999}, {"CONT9999\r\n", 9999}, {"CONT 1 2\r\n", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(frame::ReadBodyLength(c.frame), c.expected) << c.frame;
  // A NUL ends the field; so does the end of what is there.
  EXPECT_EQ(frame::ReadBodyLength(std::string("CONT1\0" "23", 8).data(), 8), 1);
  EXPECT_EQ(frame::ReadBodyLength("CONT12", 6), 12);
  EXPECT_EQ(frame::ReadBodyLength("CONT", 4), 0);
}

// What a stream reader gives for bytes fed in the given pieces: frames as
// their bytes, refusals as "!" and the answer text, "~" for an expire()
// after the last piece; and how much it still holds.
struct StreamCase {
  const char* name;
  std::vector<std::string> pieces;
  bool expireAtEnd;
  std::vector<std::string> expected;
  std::size_t held;
};

std::vector<std::string> FeedAll(const StreamCase& c, std::size_t* held) {
  frame::StreamReader reader;
  std::vector<std::string> out;
  const auto drain = [&] {
    while (const auto item = reader.take())
      out.push_back(item->isFrame() ? item->bytes : std::string("!") + frame::RefusalText(*item->refusal));
  };
  for (const std::string& piece : c.pieces) {
    reader.feed(piece);
    drain();
  }
  *held = reader.held();
  if (c.expireAtEnd) {
    if (const auto item = reader.expire()) out.push_back(std::string("~") + frame::RefusalText(*item->refusal));
    EXPECT_EQ(reader.held(), 0u) << c.name;
    EXPECT_FALSE(reader.expire()) << c.name;
  }
  return out;
}

TEST(Framing, AStreamReaderCutsWholeFramesAndRefusalsInOrder) {
  const std::string largest = "DATA9999\r\n" + std::string(9999, 'd');
  const std::string hello = "CONT0005\r\nHello";
  const std::string world = "RQST0005\r\nWorld";
  const std::string nt = "!NOT_ENOUGH_BYTES";
  const StreamCase cases[] = {
      {"two frames in one piece", {hello + world}, false, {hello, world}, 0},
      {"one frame in three pieces", {"CONT00", "05\r\nHe", "llo"}, false, {hello}, 0},
      {"byte by byte", {"C", "O", "N", "T", "0", "0", "0", "1", "\r", "\n", "x"}, false, {"CONT0001\r\nx"}, 0},
      {"a frame and the start of the next", {hello + "RQST00"}, false, {hello}, 6},
      {"length field with leading blanks", {"CONT  12\r\nHello World!"}, false, {"CONT  12\r\nHello World!"}, 0},
      {"length field with trailing letters", {"CONT12ab\r\nHello World!"}, false, {"CONT12ab\r\nHello World!"}, 0},
      {"NUL ends the length field", {std::string("CONT1\0" "23\r\nX", 11)}, false, {std::string("CONT1\0" "23\r\nX", 11)}, 0},
      {"lower-case head", {"cont0002\r\nhi"}, false, {"cont0002\r\nhi"}, 0},
      {"largest frame in pieces", {largest.substr(0, 4096), largest.substr(4096, 4096), largest.substr(8192)}, false,
       {largest}, 0},
      {"empty frame", {"CONT0000\r\n" + hello}, false, {"CONT0000\r\n", hello}, 0},
      {"length of letters reads 0", {"CONTabcd\r\nHello"}, true, {"CONTabcd\r\n", "~NOT_ENOUGH_BYTES"}, 5},
      // Refusals discard what is held.
      {"ten bytes without CR LF: all held", {"hello world\r\n" + hello}, false, {nt}, 0},
      {"LF CR: all held", {"CONT0005\n\rHello" + world}, false, {"!FAIL_CRLF"}, 0},
      {"blanks for CR LF", {"CONT0005  Hello"}, false, {"!FAIL_CRLF"}, 0},
      {"negative length: all held", {"CONT-005\r\nHello" + world}, false, {nt}, 0},
      {"refused, then a good frame", {"CONT0005\n\rHello", hello}, false, {"!FAIL_CRLF", hello}, 0},
      {"too short, expired", {"CONT0020\r\nshort"}, true, {"~NOT_ENOUGH_BYTES"}, 15},
      {"head only, expired", {"CONT"}, true, {"~NOT_ENOUGH_BYTES"}, 4},
      {"nothing held: nothing expires", {hello}, true, {hello}, 0},
  };
  for (const auto& c : cases) {
    std::size_t held = 0;
    EXPECT_EQ(FeedAll(c, &held), c.expected) << c.name;
    EXPECT_EQ(held, c.held) << c.name;
  }
}

TEST(Framing, AStreamReaderStartsAfreshAfterARefusalAndNeverNeedsToHoldMoreThanAFrame) {
  frame::StreamReader reader;
  EXPECT_EQ(reader.room(), static_cast<std::size_t>(frame::kMaxFrame));
  reader.feed("DATA9999\r\n");
  EXPECT_FALSE(reader.take());
  EXPECT_EQ(reader.room(), 9999u);
  reader.feed(std::string(9998, 'd'));
  EXPECT_EQ(reader.room(), 1u);
  const auto expired = reader.expire();
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->refusal, frame::Refusal::TooShort);
  // The bytes that follow start a frame of their own.
  EXPECT_EQ(reader.held(), 0u);
  reader.feed("CONT0002\r\nhi");
  const auto item = reader.take();
  ASSERT_TRUE(item && item->isFrame());
  EXPECT_EQ(item->bytes, "CONT0002\r\nhi");
  EXPECT_EQ(reader.held(), 0u);
}

TEST(Framing, HexBodyIsThreeCharactersPerByte) {
  EXPECT_EQ(frame::HexBody("AB"), "41 42 ");
  EXPECT_EQ(frame::HexBody("\xE9"), "E9 ");
  EXPECT_EQ(frame::HexBody(std::string("\0\x0f", 2)), "00 0F ");
  EXPECT_EQ(frame::HexBody(""), "");
  // The echo of a two-byte body is a six-character body.
  EXPECT_EQ(frame::Build("CBIN", frame::HexBody("AB")), "CBIN0006\r\n41 42 ");
}

TEST(Framing, HeadsCompareWithoutCase) {
  EXPECT_TRUE(frame::SameHead("cont", "CONT"));
  EXPECT_TRUE(frame::SameHead("CoNt", "cOnT"));
  EXPECT_FALSE(frame::SameHead("CONT", "CONX"));
  EXPECT_FALSE(frame::SameHead("CON", "CONT"));
}

}  // namespace
