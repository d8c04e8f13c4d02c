#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

mode_t modeOf(const QString& path) {
  struct stat st{};
  if (stat(path.toLocal8Bit().constData(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

struct Outcome {
  int exitCode;
  QByteArray output;
};

Outcome aclopen(const QStringList& args) {
  QProcess p;
  p.start(ACLOPEN_PROGRAM, args);
  p.waitForFinished(10000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          p.readAllStandardOutput() + p.readAllStandardError()};
}

TEST(Aclopen, OpensTheNamedFileOrFolderSilently) {
  QTemporaryDir dir;
  const QString file = dir.filePath("log file.lck");  // a blank inside the name
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  chmod(file.toLocal8Bit().constData(), 0600);
  const QString folder = dir.filePath("Oxar");
  QDir().mkdir(folder);
  chmod(folder.toLocal8Bit().constData(), 0700);

  // The shell splits an unquoted path at the blank; aclopen joins the words again.
  const Outcome r1 = aclopen({dir.filePath("log"), "file.lck"});
  EXPECT_EQ(r1.exitCode, 0);
  EXPECT_TRUE(r1.output.isEmpty());
  EXPECT_EQ(modeOf(file), 0666u);

  const Outcome r2 = aclopen({folder});
  EXPECT_EQ(r2.exitCode, 0);
  EXPECT_EQ(modeOf(folder), 0777u);
}

TEST(Aclopen, EndsWithZeroWhateverHappens) {
  QTemporaryDir dir;
  const QString file = dir.filePath("a b");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  chmod(file.toLocal8Bit().constData(), 0600);
  // Quotes are part of the name, so this path is not found.
  const Outcome quoted = aclopen({"\"" + file + "\""});
  EXPECT_EQ(quoted.exitCode, 0);
  EXPECT_TRUE(quoted.output.isEmpty());
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(aclopen({}).exitCode, 0);
  EXPECT_EQ(aclopen({"--help"}).exitCode, 0);
}

}  // namespace
