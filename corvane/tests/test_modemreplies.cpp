// The modem's replies, as the 9600-family modem writes them with its echo on
// (its power-up state) and off, judged by their result lines; the bounded
// reply buffer against a modem that keeps talking.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "corvane/core/modemreplies.h"
#include "corvane/core/sbd.h"

namespace corvane {
namespace {

TEST(ModemReplies, StatusNumberIsTheResultLineNotTheEcho) {
  struct Case {
    const char* name;
    std::string reply, command;
    std::optional<int> status;
    FinalResult final;
  } cases[] = {
      {"buffers cleared, echo on", "AT+SBDD2\r\r\n0\r\n\r\nOK\r\n", "AT+SBDD2\r", 0, FinalResult::Ok},
      {"buffers cleared, echo off", "\r\n0\r\n\r\nOK\r\n", "AT+SBDD2\r", 0, FinalResult::Ok},
      {"clear failed", "AT+SBDD2\r\r\n1\r\n\r\nOK\r\n", "AT+SBDD2\r", 1, FinalResult::Ok},
      {"the echo's CR alone", "AT+SBDD2\r", "AT+SBDD2\r", std::nullopt, FinalResult::None},
      {"the status line not ended yet", "AT+SBDD2\r\r\n0", "AT+SBDD2\r", std::nullopt, FinalResult::None},
      {"ERROR", "AT+SBDD2\r\r\nERROR\r\n", "AT+SBDD2\r", std::nullopt, FinalResult::Error},
      {"echo in another case", "at+sbdd2\r\r\n0\r\n", "AT+SBDD2\r", 0, FinalResult::None},
      {"binary write taken", "\r\n0\r\n\r\nOK\r\n", "", 0, FinalResult::Ok},
      {"binary write: bad checksum", "\r\n2\r\n\r\nOK\r\n", "", 2, FinalResult::Ok},
      {"binary write: time-out", "\r\n1\r\n\r\nOK\r\n", "", 1, FinalResult::Ok},
      {"length refused", "AT+SBDWB=341\r\r\n3\r\n\r\nOK\r\n", "AT+SBDWB=341\r", 3, FinalResult::Ok},
      {"a number inside a line is no status", "AT+SBDD2\r\r\nSBDRING 0\r\n", "AT+SBDD2\r", std::nullopt,
       FinalResult::None},
      {"a huge number saturates", "\r\n99999999999999999999\r\n", "", INT_MAX, FinalResult::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statusNumber(c.reply, c.command), c.status) << c.name;
    EXPECT_EQ(finalResult(c.reply, c.command), c.final) << c.name;
  }
}

TEST(ModemReplies, ModelReadyAndSignal) {
  EXPECT_TRUE(modelAnswered("AT+CGMM\r\r\nIRIDIUM 9600 Family SBD Transceiver\r\n\r\nOK\r\n"));
  EXPECT_TRUE(modelAnswered("\r\nIRIDIUM 9600 Family SBD Transceiver\r\n"));
  EXPECT_FALSE(modelAnswered("AT+CGMM\r\r\nIRIDIUM 9600 Family SBD Transceiver"));  // line not ended
  EXPECT_FALSE(modelAnswered("AT+CGMM\r\r\nIRIDIUM 9500\r\n\r\nOK\r\n"));

  EXPECT_TRUE(sbdwbReady("AT+SBDWB=12\r\r\nREADY\r\n", sbdwbCommand(12)));
  EXPECT_FALSE(sbdwbReady("AT+SBDWB=12\r\r\nREAD", sbdwbCommand(12)));
  EXPECT_FALSE(sbdwbReady("AT+SBDWB=341\r\r\n3\r\n\r\nOK\r\n", sbdwbCommand(341)));

  struct Case {
    std::string reply;
    std::optional<int> signal;
  } cases[] = {
      {"AT+CSQ\r\r\n+CSQ:4\r\n\r\nOK\r\n", 4},
      {"AT+CSQ\r\r\n+CSQ:2\r\n\r\nOK\r\n", 2},
      {"AT+CSQ\r\r\n+CSQ: 5\r\n", 5},
      {"AT+CSQ\r", std::nullopt},                // still measuring
      {"AT+CSQ\r\r\n+CSQ:4", std::nullopt},      // the number may go on
      {"AT+CSQ\r\r\n+CSQ:\r\n", std::nullopt},
      {"AT+CSQ\r\r\nERROR\r\n", std::nullopt},
      {"AT+CSQ\r\r\n+CSQ:12345678901234\r\n", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(signalQuality(c.reply), c.signal) << c.reply;
}

TEST(ModemReplies, SessionResult) {
  const std::string sent = "AT+SBDI\r\r\n+SBDI: 1, 5, 1, 3, 12, 0\r\n\r\nOK\r\n";
  const auto f = sbdiFields(sent);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->moStatus, 1);
  EXPECT_EQ(f->momsn, 5);
  EXPECT_EQ(f->mtStatus, 1);
  EXPECT_EQ(f->mtmsn, 3);
  EXPECT_EQ(f->mtLength, 12);
  EXPECT_EQ(f->mtQueued, 0);
  EXPECT_EQ(sbdiReport(sent), "+SBDI: 1, 5, 1, 3, 12, 0");

  const auto none = sbdiFields("AT+SBDI\r\r\n+SBDI:0,5,0,3,0,0\r\n");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->mtStatus, 0);
  EXPECT_EQ(none->mtmsn, 3);

  for (const char* partial : {"AT+SBDI\r", "AT+SBDI\r\r\n+SBDI: 1, 5, 1, 3, 12, 1",  // the last may be 15
                              "AT+SBDI\r\r\n+SBDI: 1, 5, 1, 3, 12\r\n", "AT+SBDI\r\r\n+SBDI: 1; 5, 1, 3, 12, 0\r\n",
                              "AT+SBDI\r\r\n+SBDIX: 0, 5, 0, 3, 0, 0\r\n"})
    EXPECT_FALSE(sbdiFields(partial)) << partial;
  EXPECT_EQ(sbdiReport("AT+SBDI\r"), "AT+SBDI = NO REPLY");
}

std::string mtReply(std::string_view message, bool echo, std::uint16_t sum) {
  std::string r = echo ? "AT+SBDRB\r" : "";
  r += static_cast<char>(message.size() >> 8);
  r += static_cast<char>(message.size() & 0xFF);
  r += message;
  r += static_cast<char>(sum >> 8);
  r += static_cast<char>(sum & 0xFF);
  return r + "\r\nOK\r\n";
}

TEST(ModemReplies, ReceivedMessage) {
  using S = MtMessage::State;
  const std::string msg("Hello\0ship\r\n", 12);
  struct Case {
    const char* name;
    std::string bytes;
    S state;
    std::string data;
  } cases[] = {
      {"echo on", mtReply(msg, true, sbdChecksum(msg)), S::Complete, msg},
      {"echo off", mtReply(msg, false, sbdChecksum(msg)), S::Complete, msg},
      {"empty buffer", std::string("AT+SBDRB\r\0\0\0\0", 13), S::Complete, ""},
      {"bad sum", mtReply(msg, true, sbdChecksum(msg) + 1), S::BadChecksum, msg},
      {"cut short", mtReply(msg, true, 0).substr(0, 9 + 2 + 12 + 1), S::Incomplete, ""},
      {"part of the echo", "AT+S", S::Incomplete, ""},
      {"nothing", "", S::Incomplete, ""},
      {"length over 270", mtReply(std::string(271, 'x'), true, 0), S::TooLong, ""},
      // The session's closing "OK" came after the purge, whole or its tail.
      {"session's OK first", "\r\nOK\r\n" + mtReply(msg, true, sbdChecksum(msg)), S::Complete, msg},
      {"its tail, echo off", "K\r\n" + mtReply(msg, false, sbdChecksum(msg)), S::Complete, msg},
      {"only the OK so far", "\r\nOK\r\n", S::Incomplete, ""},
  };
  for (const auto& c : cases) {
    const MtMessage m = readMtMessage(c.bytes);
    EXPECT_EQ(m.state, c.state) << c.name;
    EXPECT_EQ(m.data, c.data) << c.name;
  }
  EXPECT_EQ(readMtMessage(mtReply(std::string(270, 'x'), true, sbdChecksum(std::string(270, 'x')))).state,
            S::Complete);
}

TEST(ReplyBuffer, AModemThatKeepsTalkingNeverOverrunsIt) {
  ReplyBuffer buffer;
  buffer.append("AT+SBDD2\r");
  // Whole lines of chatter in 50-byte reads; a cut line's tail ("7") must
  // never look like a status line.
  const std::string chatter = "chatter 7\r\n";
  std::string stream;
  while (stream.size() < 20000) stream += chatter;
  for (std::size_t i = 0; i < stream.size(); i += 50) {
    buffer.append(std::string_view(stream).substr(i, 50));
    ASSERT_LE(buffer.view().size(), ReplyBuffer::kCapacity);
    ASSERT_FALSE(statusNumber(buffer.view(), kSbdd2)) << "after " << i;
  }
  EXPECT_GT(buffer.dropped(), 0u);
  buffer.append("\r\n0\r\n");
  EXPECT_EQ(statusNumber(buffer.view(), kSbdd2), 0);
}

TEST(ReplyBuffer, ALineLongerThanTheBufferIsDroppedToItsEnd) {
  ReplyBuffer buffer(ReplyBuffer::Keep::Newest, 100);
  buffer.append(std::string(250, 'x') + " 4");  // one piece larger than the buffer
  buffer.append(std::string(30, 'y') + " 0\r\n");
  EXPECT_FALSE(statusNumber(buffer.view(), ""));
  EXPECT_GE(buffer.dropped(), 250u + 30);
  buffer.append("\r\n1\r\n");
  EXPECT_EQ(statusNumber(buffer.view(), ""), 1);
  buffer.clear();
  EXPECT_EQ(buffer.dropped(), 0u);
  buffer.append("2\r\n");
  EXPECT_EQ(statusNumber(buffer.view(), ""), 2);
}

TEST(ReplyBuffer, BinaryReadsKeepTheirFirstBytes) {
  ReplyBuffer buffer(ReplyBuffer::Keep::Oldest, 20);
  buffer.append("0123456789");
  buffer.append("abcdefghijklmnop");
  EXPECT_EQ(buffer.view(), "0123456789abcdefghij");
  EXPECT_EQ(buffer.dropped(), 6u);
}

}  // namespace
}  // namespace corvane
