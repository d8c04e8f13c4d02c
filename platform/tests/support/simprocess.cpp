#include "platform/tests/support/simprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTextStream>

#include "platform/tests/support/loopclient.h"
#include "platform/tests/support/world.h"

namespace oxartest {

SimProcess::SimProcess(const World& world, const QString& kind, const QStringList& args) {
  process_.setProcessEnvironment(world.environment());
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.setReadChannel(QProcess::StandardOutput);
  process_.start(qEnvironmentVariable("OXAR_DEVSIM", buildFile(QStringLiteral("bin/devsim"))), QStringList{kind} + args);
  if (!process_.waitForStarted(10000)) return;
  const QString readyText = QStringLiteral("devsim %1 ready").arg(kind);
  QString line;
  while (readLine(&line, 15000)) {
    if (!line.startsWith(readyText)) continue;
    readyLine_ = line;
    for (const QString& word : line.mid(readyText.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const qsizetype eq = word.indexOf(QLatin1Char('='));
      if (eq > 0) fields_.insert(word.left(eq), word.mid(eq + 1));
    }
    ready_ = true;
    return;
  }
}

SimProcess::~SimProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.write("quit\n");
  process_.closeWriteChannel();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(3000);
  }
}

bool SimProcess::readLine(QString* line, int ms) {
  const QDeadlineTimer deadline(ms);
  for (;;) {
    const qsizetype lf = buffer_.indexOf('\n');
    if (lf >= 0) {
      *line = QString::fromUtf8(buffer_.left(lf)).trimmed();
      buffer_.remove(0, lf + 1);
      if (line->startsWith(QLatin1String("event "))) events_.append(line->mid(6));
      return true;
    }
    buffer_ += process_.readAllStandardOutput();
    if (buffer_.contains('\n')) continue;
    if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
    process_.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 50)));
  }
}

void SimProcess::readAvailable() {
  QString line;
  while (readLine(&line, 0)) {
  }
}

QStringList SimProcess::control(const QString& text, bool* ok) {
  process_.write((text + QLatin1Char('\n')).toUtf8());
  process_.waitForBytesWritten(3000);
  QStringList out;
  QString line;
  if (ok) *ok = false;
  while (readLine(&line, 10000)) {
    if (line.startsWith(QLatin1String("event "))) continue;
    out << line;
    if (line == QLatin1String("ok")) {
      if (ok) *ok = true;
      break;
    }
    if (line.startsWith(QLatin1String("error"))) break;
  }
  return out;
}

bool SimProcess::hasEvent(const QString& prefix, QString* line) {
  readAvailable();
  for (const QString& e : events_) {
    if (!e.startsWith(prefix)) continue;
    if (line) *line = e;
    return true;
  }
  return false;
}

bool SimProcess::waitEvent(const QString& prefix, int ms, QString* line) {
  return loopclient::PumpUntil([&] { return hasEvent(prefix, line); }, ms);
}

QString SimProcess::takeEvent(const QString& prefix, int ms) {
  QString found;
  const auto take = [&] {
    readAvailable();
    for (qsizetype i = 0; i < events_.size(); ++i) {
      if (!events_[i].startsWith(prefix)) continue;
      found = events_.takeAt(i);
      return true;
    }
    return false;
  };
  loopclient::PumpUntil(take, ms);
  return found;
}

int SimProcess::stop(int ms) {
  process_.terminate();
  if (!process_.waitForFinished(ms)) return -1;
  return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QStringList SimProcess::events() {
  readAvailable();
  return events_;
}

std::vector<std::vector<LoggedSample>> readDropLog(const QString& path) {
  std::vector<std::vector<LoggedSample>> drops;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return drops;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString text = in.readLine().trimmed();
    if (text.startsWith(QLatin1String("# drop "))) {
      drops.emplace_back();
      continue;
    }
    if (text.isEmpty() || text.startsWith(QLatin1Char('#')) || drops.empty()) continue;
    const QStringList f = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() < 6) continue;
    drops.back().push_back(LoggedSample{f[0].toInt(), f[1].toInt(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble(),
                                        f[5].toDouble()});
  }
  return drops;
}

}  // namespace oxartest
