// The library loaded by name with no recorder attached: the answer queue,
// the answers that need no recorder, and the steps refused without one.
#include <gtest/gtest.h>

#include <dirent.h>

#include "host.h"

// This program's world: without a recorder, the library's waits at a twentieth.
const double ostrel_test::kTestTimeScale = 0.05;

namespace ostrel_test {
namespace {

// Counts the threads of this process as the entries of /proc/self/task, skipping "." and ".."; it
// returns 0 if that directory cannot be opened.
int threadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// readFull returns how many answers are still queued after the one it read, and -1 when the queue
// was empty; readMsg gives "HEAD text" and reports the same count through its pointer.
TEST(AnswerQueue, ReadInOrderWithCountsLeftAndBothReaders) {
  Host host;
  ASSERT_TRUE(host.loaded()) << plat::lastLibraryError();
  // Three answers get queued, so the first read reports 2 left, the second 1, and readMsg 0.
  host.rqst(3, "Request data");     // nothing recorded yet: one empty INFO
  host.rqst(4, "What is this");
  host.cont(5, "Bogus");
  Answer a;
  EXPECT_EQ(host.readFull(&a), 2);
  EXPECT_EQ(a, (Answer{3, "INFO", ""}));
  EXPECT_EQ(host.readFull(&a), 1);
  EXPECT_EQ(a, (Answer{4, "INFO", "Unknown Message"}));
  // Starting from 9 shows that readMsg overwrites the count rather than leaving it.
  int left = 9;
  EXPECT_EQ(host.readMsg(&left), "CONT Unknown Message");
  EXPECT_EQ(left, 0);
  a = Answer{77, "XXXX", "kept"};
  EXPECT_EQ(host.readFull(&a), -1);
  EXPECT_EQ(a, (Answer{77, "XXXX", "kept"}));  // untouched when empty
  EXPECT_EQ(host.readMsg(&left), "");
  EXPECT_EQ(left, -1);
}

// Cases run in order on one host, and the timestamp mode carries over: the id -1 request reports
// "process" only because the case before set it.
TEST(Requests, AnswersWithoutARecorder) {
  Host host;
  struct Case {
    bool request;
    int id;
    const char* text;
    std::vector<Answer> answers;
  } cases[] = {
      {true, 2, "Configuration query", {{2, "INFO", "The system has not been configured"}}},
      {true, 2, "Request coefficients", {{2, "INFO", "No coefficients available"}}},
      {true, 2, "Serial Number", {{2, "CONT", "No hardware available"}}},
      {true, 3, "Request Internal config",
       {{3, "CONT", "Internal config setup, timestamp = sample"}, {-1, "CONT", "Internal config setup, timestamp = sample"}}},
      {false, 3, "Set Internal config, timestamp = process",
       {{3, "CONT", "Internal config setup, timestamp = process"}, {-1, "CONT", "Internal config setup, timestamp = process"}}},
      {true, -1, "Request Internal configuration", {{-1, "CONT", "Internal config setup, timestamp = process"}}},
      {false, -1, "set internal config, timestamp = sample", {{-1, "CONT", "Internal config setup, timestamp = sample"}}},
      {false, 0, "set internal config", {{0, "CONT", ""}, {-1, "CONT", ""}}},
      {false, 4, "Configure PELIO XBT\r\nT5 0 204 5 1 9 1224 0 0.00225 6.691 760.0", {{4, "CONT", "No hardware available"}}},
      {false, 4, "Carry out preload checks", {{4, "CONT", "No hardware available"}}},
      {false, 4, "Test for probe insertion", {{4, "CONT", "No hardware available"}}},
      {false, 4, "Carry out prelaunch checks", {{4, "CONT", "No hardware available"}}},
      {false, 4, "Commence launch", {{4, "CONT", "No hardware available"}}},
      {false, 4, "Commence launch ", {{4, "CONT", "Unknown Message"}}},
      {false, 4, "Directxyz", {}},
  };
  // Internal config answers come once for the caller's id and again for id -1; a caller of -1 gets
  // the single copy, a trailing space makes "Commence launch " unknown, and "Directxyz" queues
  // nothing.
  for (const auto& c : cases) {
    if (c.request)
      host.rqst(c.id, c.text);
    else
      host.cont(c.id, c.text);
    EXPECT_EQ(host.answers(), c.answers) << c.text;
  }
}

// The answer to "x" is queued before init, so the empty queue afterwards shows that init discarded
// it.
TEST(Init, StartsOneWorkerAndEmptiesTheQueue) {
  Host host;
  const int before = threadCount();
  host.rqst(1, "x");
  EXPECT_EQ(host.init(), 1);
  EXPECT_TRUE(host.answers().empty());
  const int withWorker = threadCount();
  EXPECT_GE(withWorker, before + 1);
  host.rqst(1, "Set Internal config, timestamp = process");
  // A second init adds no thread, and the request that follows proves it reset the mode to sample.
  EXPECT_EQ(host.init(), 1);  // harmless again: same worker, mode back to sample
  EXPECT_EQ(threadCount(), withWorker);
  host.rqst(1, "Request Internal config");
  EXPECT_EQ(host.answers().front().text, "Internal config setup, timestamp = sample");
}

// abortNet returns 0 and only empties the queue: the process mode set before it survives.
TEST(Abort, AbortNetOnlyDiscardsAbortUsbAlsoTalksToTheRecorder) {
  Host host;
  host.init();
  host.cont(7, "Set Internal config, timestamp = process");
  EXPECT_EQ(host.abortNet(), 0);
  EXPECT_TRUE(host.answers().empty());
  host.rqst(7, "Request Internal config");  // state untouched
  EXPECT_EQ(host.answers().front().text, "Internal config setup, timestamp = process");
  // "Abort" answers "System reset" to everybody, whatever the id.
  host.cont(5, "Abort");
  EXPECT_EQ(host.answers(), (std::vector<Answer>{{0, "CONT", "System reset"}}));
  host.rqst(7, "x");
  // abortUsb also empties the queue, and leaves no direct text to read.
  host.abortUsb();
  EXPECT_TRUE(host.answers().empty());
  EXPECT_EQ(host.readDirect(), "");
  host.rqst(7, "x");
  EXPECT_EQ(host.close(), 0);  // no port was open
  EXPECT_TRUE(host.answers().empty());
}

// Without init there is no device mutex, so the query finds nothing, and close reports -1 instead
// of the 0 it returns with no open port.
TEST(HardwareQuery, BeforeInitThereIsNoMutexAndSoNoRecorder) {
  Host host;
  host.cont(8, "Hardware query");
  EXPECT_EQ(host.answers(), (std::vector<Answer>{{8, "CONT", "No hardware detected"}}));
  EXPECT_EQ(host.close(), -1);  // a worker, but no mutex
}

}  // namespace
}  // namespace ostrel_test
