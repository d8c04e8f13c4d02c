// A client's command: its words, its Load payload and what it asks for.
#include <gtest/gtest.h>

#include <string>

#include "corvane/core/commandwords.h"

namespace corvane {
namespace {

using Words = std::array<std::string, 3>;

TEST(CommandWords, WordsOfTheFirst60Bytes) {
  struct Case {
    std::string body;
    Words words;
  } cases[] = {
      {"Configure Iridium ascii", {"Configure", "Iridium", "ascii"}},
      {"  Transmit\tcurrent\r\nmore words here", {"Transmit", "current", "more"}},
      {"Load\r\n2\r\nLabel\r\n", {"Load", "2", "Label"}},
      {"", {"", "", ""}},
      {"Stop", {"Stop", "", ""}},
      // A word over 19 characters keeps 19; its rest is not the next word.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ next", {"ABCDEFGHIJKLMNOPQRS", "next", ""}},
      // The window ends at the first byte of 128 or more, and at a zero byte.
      {"Transmit \xE9next", {"Transmit", "", ""}},
      {std::string("Clear\0Abort", 11), {"Clear", "", ""}},
      // Only 60 bytes are read.
      {std::string(56, ' ') + "Abort now", {"Abor", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(commandWords(c.body), c.words) << c.body;
}

TEST(CommandWords, LoadPayload) {
  struct Case {
    std::string body;
    std::string payload;
  } cases[] = {
      {"Load\r\n2\r\nLabel\r\ndata", "2\r\nLabel\r\ndata"},
      {"  lOaD\n2\r\nX\r\n", "2\r\nX\r\n"},
      {"Load", "Load"},  // no line feed: the whole body
      // A byte of 128 or more before the line feed cuts the window first.
      {"Load \x80\r\n2\r\nLabel\r\ndata", "Load \x80\r\n2\r\nLabel\r\ndata"},
      // The line feed must lie within the first 60 bytes.
      {"Load" + std::string(60, ' ') + "\n2\r\nX", "Load" + std::string(60, ' ') + "\n2\r\nX"},
      // The payload runs to the end of the body, zero bytes and high bytes included.
      {std::string("Load\r\n2\r\nX\r\n\0\xFF", 14), std::string("2\r\nX\r\n\0\xFF", 8)},
  };
  for (const auto& c : cases) EXPECT_EQ(loadPayload(c.body), c.payload) << c.body;
}

TEST(CommandWords, ContCommandsFirstMatchDecides) {
  struct Case {
    const char* body;
    Command command;
  } cases[] = {
      {"HardwareQuery", Command::HardwareQuery},
      {"configure iridium", Command::Configure},
      {"Config ARGOS", Command::Configure},
      {"LOAD", Command::Load},
      {"transmit CURRENT", Command::TransmitCurrent},
      {"Transmit next", Command::TransmitNext},
      {"Transmit", Command::UnknownMessage},
      {"Stop", Command::Stop},
      {"clear", Command::Clear},
      {"Abort", Command::Abort},
      {"Shutdown", Command::Shutdown},
      {"sbd", Command::SbdCheck},
      {"Status", Command::UnknownMessage},
  };
  for (const auto& c : cases) EXPECT_EQ(contCommand(commandWords(c.body)), c.command) << c.body;
}

TEST(CommandWords, RqstQueries) {
  struct Case {
    const char* body;
    bool configuration, status;
  } cases[] = {
      {"Config query", true, false},
      {"configuration QUERY", true, false},
      {"Status", false, true},
      {"transmission status", false, true},
      {"Configuration", false, false},
      {"Transmission", false, false},
      {"Hello", false, false},
  };
  for (const auto& c : cases) {
    const Queries q = rqstQueries(commandWords(c.body));
    EXPECT_EQ(q.configuration, c.configuration) << c.body;
    EXPECT_EQ(q.status, c.status) << c.body;
  }
}

}  // namespace
}  // namespace corvane
