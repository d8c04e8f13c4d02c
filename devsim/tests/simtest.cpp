#include "simtest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include "core/text.h"

namespace devsimtest {

Scratch::Scratch() {
  QDir(dir_.path()).mkpath("sys");
  qputenv("OXAR_SERIAL_MAP", mapFile().toLocal8Bit());
  qputenv("OXAR_SYSFS_ROOT", path("sys").toLocal8Bit());
}

QStringList Scratch::mapLines() const {
  QStringList lines;
  for (const QString& l : readText(mapFile()).split('\n', Qt::SkipEmptyParts))
    if (!l.trimmed().startsWith('#')) lines << l;
  return lines;
}

Sim::Sim(const Scratch& scratch, const QStringList& args, double timeScale) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("OXAR_SERIAL_MAP", scratch.mapFile());
  env.insert("OXAR_SYSFS_ROOT", scratch.path("sys"));
  env.insert("XDG_CONFIG_HOME", scratch.path("config"));
  env.insert("OXAR_TIME_SCALE", QString::number(timeScale));
  proc_.setProcessEnvironment(env);
  proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  proc_.start(DEVSIM_PROGRAM, args);
  QString line;
  while (nextLine(&line, 5000)) {
    if (line.startsWith("devsim ") && line.contains(" ready ")) {
      for (const QString& word : line.split(' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = word.indexOf('=');
        if (eq > 0) fields_.insert(word.left(eq), word.mid(eq + 1));
      }
      ready_ = true;
      return;
    }
  }
}

Sim::~Sim() {
  if (proc_.state() != QProcess::NotRunning) {
    proc_.terminate();
    if (!proc_.waitForFinished(3000)) proc_.kill();
    proc_.waitForFinished(1000);
  }
}

bool Sim::nextLine(QString* line, int ms) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const qsizetype end = buffer_.indexOf('\n');
    if (end >= 0) {
      *line = QString::fromUtf8(buffer_.left(end));
      buffer_.remove(0, end + 1);
      return true;
    }
    const qint64 left = ms - clock.elapsed();
    if (left <= 0 || proc_.state() == QProcess::NotRunning) {
      buffer_ += proc_.readAllStandardOutput();
      if (buffer_.contains('\n')) continue;
      return false;
    }
    proc_.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 100)));
    buffer_ += proc_.readAllStandardOutput();
  }
}

QString Sim::runControl(const QString& command, QStringList* out) {
  proc_.write(command.toUtf8() + '\n');
  proc_.waitForBytesWritten(1000);
  QString line;
  while (nextLine(&line, 5000)) {
    if (line.startsWith("event ")) {
      events_ << line.mid(6);
    } else if (line == "ok") {
      return {};
    } else if (line.startsWith("error ")) {
      return line.mid(6);
    } else {
      out->append(line);
    }
  }
  return "no answer";
}

QStringList Sim::control(const QString& command) {
  QStringList out;
  const QString error = runControl(command, &out);
  EXPECT_EQ(error, "") << "control command: " << command.toStdString();
  return out;
}

QString Sim::controlError(const QString& command) {
  QStringList out;
  return runControl(command, &out);
}

QString Sim::waitEvent(const QString& prefix, int ms) {
  for (const QString& e : std::as_const(events_))
    if (e.startsWith(prefix)) {
      const QString found = e;  // e goes with the element removed
      events_.removeOne(found);
      return found;
    }
  QElapsedTimer clock;
  clock.start();
  QString line;
  while (clock.elapsed() < ms && nextLine(&line, static_cast<int>(ms - clock.elapsed()))) {
    if (!line.startsWith("event ")) continue;
    if (line.mid(6).startsWith(prefix)) return line.mid(6);
    events_ << line.mid(6);
  }
  return {};
}

int Sim::stop() {
  proc_.terminate();
  if (!proc_.waitForFinished(5000)) return -1;
  return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
}

bool Port::open(const QString& name, const QString& definition) {
  return port_.open(name) && port_.configure(definition);
}

int Port::readOnce(QByteArray* into) {
  char chunk[512];
  const int n = port_.read(chunk, sizeof chunk);
  if (n > 0) into->append(chunk, n);
  return n;
}

QByteArray Port::readFor(int ms) {
  QByteArray got;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    if (readOnce(&got) <= 0) QThread::msleep(2);
  }
  return got;
}

QByteArray Port::readUntil(const QByteArray& end, int ms, bool contains) {
  QByteArray got;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    const int n = readOnce(&got);
    if (contains ? got.contains(end) : got.endsWith(end)) break;
    if (n < 0) break;
    if (n == 0) QThread::msleep(2);
  }
  return got;
}

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray transcriptBytes(const QString& path, const char* direction) {
  QByteArray out;
  const QString tag = QString(" %1 ").arg(direction);
  for (const QString& line : readText(path).split('\n')) {
    const qsizetype at = line.indexOf(tag);
    if (at == 12) out += devsim::unescapeText(line.mid(at + 4));
  }
  return out;
}

}  // namespace devsimtest
