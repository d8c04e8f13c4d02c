#include <gtest/gtest.h>

#include <string>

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
