// The status text of the queue, cut to its 500-byte buffer at a whole label,
// and the "Transmit finished" report made from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/core/statustext.h"

namespace corvane {
namespace {

TEST(StatusText, Shapes) {
  struct Case {
    const char* name;
    std::vector<StatusEntry> queue;
    std::string text;
  } cases[] = {
      {"empty", {}, "No transmit in progress"},
      {"one waiting", {{"A", 0}}, "Transmit in progress:\r\nQueued:\r\nA"},
      {"one being sent", {{"A", 1}}, "Transmit in progress:\r\nA\r\nQueued:"},
      {"A sent, B waiting", {{"A", 1}, {"B", 0}}, "Transmit in progress:\r\nA\r\nQueued:\r\nB"},
      {"three waiting", {{"A", 0}, {"B", 0}, {"C", 0}}, "Transmit in progress:\r\nQueued:\r\nA\r\nB\r\nC"},
      {"a label ends at a zero byte", {{std::string_view("A\0hidden", 8), 1}}, "Transmit in progress:\r\nA\r\nQueued:"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetStatusText(c.queue), c.text) << c.name;
}

TEST(StatusText, ALongQueueIsCutAtAWholeLabelWithAMarker) {
  std::vector<std::string> labels;
  for (int i = 0; i < 30; ++i) labels.push_back(std::string(46, static_cast<char>('a' + i % 26)) + std::to_string(i % 10) + "!");
  std::vector<StatusEntry> queue;
  for (const auto& l : labels) queue.push_back({l, 0});
  queue[0].status = 1;
  const std::string text = GetStatusText(queue);
  ASSERT_LT(text.size(), kStatusBuffer);
  const std::string head = "Transmit in progress:\r\n" + labels[0] + "\r\nQueued:";
  ASSERT_EQ(text.substr(0, head.size()), head);
  // Whole labels in order, then the marker counting the rest.
  std::size_t pos = head.size(), shown = 1;
  while (text.compare(pos, 2 + 48, "\r\n" + labels[shown]) == 0) pos += 2 + labels[shown++].size();
  EXPECT_GT(shown, 5u);
  EXPECT_EQ(text.substr(pos), "\r\n... and " + std::to_string(labels.size() - shown) + " more");

  // A queue that just fits is not cut.
  queue.resize(8);
  const std::string whole = GetStatusText(queue);
  EXPECT_EQ(whole.find("more"), std::string::npos);
  EXPECT_EQ(whole.size(), head.size() + 7 * 50);
}

TEST(StatusText, FinishedReport) {
  const std::string sending = GetStatusText(std::vector<StatusEntry>{{"A", 1}, {"B", 0}});
  EXPECT_EQ(finishedPart(sending), "\r\nA");
  EXPECT_EQ(finishedPart(GetStatusText(std::vector<StatusEntry>{{"A", 0}})), "");
  EXPECT_EQ(finishedPart("No transmit in progress"), "");
  EXPECT_EQ(reportFinishedText("\r\nA", "Transmit in progress:\r\nQueued:\r\nB"),
            "Transmit finished:\r\nA\r\nTransmit in progress:\r\nQueued:\r\nB");
  EXPECT_EQ(reportFinishedText(" ", "No transmit in progress"), "Transmit finished: \r\nNo transmit in progress");
}

}  // namespace
}  // namespace corvane
