// The headless log's queue on a real pipe whose reader stops and resumes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <thread>

#include "hostfw/stdoutlog.h"

namespace {

using hostfw::StdoutLog;

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    closeWriter();
    if (fds[0] >= 0) ::close(fds[0]);
  }
  void closeWriter() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
  // Reads until `part` has come (or, with an empty part, until end of file).
  QByteArray readUntil(QByteArray& got, const QByteArray& part, int ms = 10000) {
    while (part.isEmpty() || !got.contains(part)) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, ms) <= 0) break;
      char buffer[65536];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, n);
    }
    return got;
  }
};

QByteArray Line(int i) { return "line " + QByteArray::number(i) + ' ' + QByteArray(90, 'x') + '\n'; }

TEST(StdoutLog, AStalledReaderLosesAStretchOfLinesThatIsCountedWhereItIs) {
  Pipe pipe;
  // The reader has stopped: the pipe is full before the log writes a byte.
  ::fcntl(pipe.fds[1], F_SETFL, O_NONBLOCK);
  qsizetype filler = 0;
  for (ssize_t n; (n = ::write(pipe.fds[1], QByteArray(4096, '-').constData(), 4096)) > 0;) filler += n;
  ::fcntl(pipe.fds[1], F_SETFL, 0);
  StdoutLog log(pipe.fds[1], 8192);
  constexpr int kLines = 3000;
  for (int i = 0; i < kLines; ++i) log.write(Line(i));  // never waits on the reader
  ASSERT_GT(log.droppedTotal(), 0u);

  // The reader comes back.
  QByteArray got;
  pipe.readUntil(got, "log lines dropped (output stalled)\n");
  log.write("after\n");
  pipe.readUntil(got, "after\n");
  ASSERT_TRUE(log.finish(10000));
  pipe.closeWriter();
  pipe.readUntil(got, {});

  // The filler, lines 0..k-1 whole and in order, the count of the rest
  // where they are missing, then the line written after the reader came back.
  ASSERT_EQ(got.left(filler), QByteArray(filler, '-'));
  QList<QByteArray> lines = got.mid(filler).split('\n');
  ASSERT_EQ(lines.takeLast(), "");
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.takeLast(), "after");
  const QByteArray note = lines.takeLast();
  const int k = static_cast<int>(lines.size());
  for (int i = 0; i < k; ++i) ASSERT_EQ(lines[i] + '\n', Line(i)) << i;
  EXPECT_TRUE(note.endsWith(" ... " + QByteArray::number(kLines - k) + " log lines dropped (output stalled)")) << note.constData();
  EXPECT_EQ(log.droppedTotal(), static_cast<std::size_t>(kLines - k));
}

TEST(StdoutLog, TheEndWritesEverythingToALiveReaderAndGivesUpOnAStalledOne) {
  {
    Pipe pipe;
    StdoutLog log(pipe.fds[1]);
    for (int i = 0; i < 5000; ++i) log.write(Line(i));  // 500 kB: more than the pipe holds
    EXPECT_EQ(log.droppedTotal(), 0u);
    QByteArray got;
    std::thread reader([&] { pipe.readUntil(got, Line(4999)); });
    EXPECT_TRUE(log.finish(10000));
    reader.join();
    EXPECT_EQ(got.count('\n'), 5000);
  }
  {
    Pipe pipe;
    StdoutLog log(pipe.fds[1]);
    for (int i = 0; i < 5000; ++i) log.write(Line(i));
    EXPECT_FALSE(log.finish(100));  // returns although nobody reads
    log.write("late\n");            // dropped quietly after the end
  }
}

}  // namespace
