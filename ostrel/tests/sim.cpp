#include "sim.h"

#include <QFile>
#include <QRegularExpression>

#include "platform/timing.h"

#ifndef DEVSIM_PROGRAM
#define DEVSIM_PROGRAM "devsim"
#endif

namespace ostrel_test {
namespace {
// Transcript tags: what the recorder sent, what it received.
const QByteArray SENT_TAG = "tx";
const QByteArray RECEIVED_TAG = "rx";
}  // namespace

Sim::Sim(const QStringList& args) {
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.setReadChannel(QProcess::StandardOutput);
  // OXAR_DEVSIM names another simulator build (a sanitizer build's tests
  // run the ordinary one).
  process_.start(qEnvironmentVariable("OXAR_DEVSIM", QStringLiteral(DEVSIM_PROGRAM)), QStringList{"recorder"} + args);
  if (!process_.waitForStarted(10000)) return;
  QString line;
  while (readLine(&line, 10000)) {
    if (line.startsWith("devsim recorder ready")) {
      ready_ = true;
      readyLine_ = line;
      return;
    }
  }
}

Sim::~Sim() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.write("quit\n");
  process_.closeWriteChannel();
  if (!process_.waitForFinished(5000)) {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(3000);
  }
}

bool Sim::readLine(QString* line, int ms) {
  for (;;) {
    const qsizetype lf = buffer_.indexOf('\n');
    if (lf >= 0) {
      *line = QString::fromUtf8(buffer_.left(lf)).trimmed();
      buffer_.remove(0, lf + 1);
      if (line->startsWith("event ")) events_.append(line->mid(6));
      return true;
    }
    buffer_ += process_.readAllStandardOutput();
    if (buffer_.contains('\n')) continue;
    if (process_.state() == QProcess::NotRunning) return false;
    if (!process_.waitForReadyRead(ms)) return false;
  }
}

QString Sim::portName() const {
  static const QRegularExpression re("\\b(COM\\d+)\\b");
  const auto m = re.match(readyLine_);
  return m.hasMatch() ? m.captured(1) : QString();
}

int Sim::portNumber() const { return portName().mid(3).toInt(); }

QStringList Sim::control(const QString& text, bool* ok) {
  process_.write((text + "\n").toUtf8());
  process_.waitForBytesWritten(3000);
  QStringList out;
  QString line;
  if (ok) *ok = false;
  while (readLine(&line, 10000)) {
    if (line.startsWith("event ")) continue;
    if (line == "ok") {
      if (ok) *ok = true;
      return out;
    }
    if (line.startsWith("error")) return out << line;
    out << line;
  }
  return out;
}

bool Sim::hasEvent(const QString& prefix) {
  buffer_ += process_.readAllStandardOutput();
  QString line;
  while (buffer_.contains('\n')) readLine(&line, 0);
  for (const QString& e : events_)
    if (e.startsWith(prefix)) return true;
  return false;
}

bool Sim::waitEvent(const QString& prefix, int ms, QString* found) {
  const auto end = plat::tickMs() + static_cast<std::uint64_t>(ms);
  for (;;) {
    for (const QString& e : events_) {
      if (e.startsWith(prefix)) {
        if (found) *found = e;
        return true;
      }
    }
    QString line;
    const std::uint64_t now = plat::tickMs();
    if (now > end) return false;
    if (!readLine(&line, 50) && process_.state() == QProcess::NotRunning) return false;
  }
}

namespace {

// Undoes the transcript's C escapes.
QByteArray unescape(const QByteArray& text) {
  QByteArray out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16));
      i += 2;
    } else out += c;
  }
  return out;
}

std::vector<std::pair<long long, QByteArray>> transcriptLines(const QString& path, const QByteArray& tag) {
  std::vector<std::pair<long long, QByteArray>> out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return out;
  static const QRegularExpression re("^(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d) (\\S+) (.*)$");
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const auto m = re.match(QString::fromLatin1(raw));
    if (!m.hasMatch() || m.captured(5).toLatin1() != tag) continue;
    const long long ms = ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
                          m.captured(3).toLongLong()) * 1000 + m.captured(4).toLongLong();
    out.emplace_back(ms, unescape(m.captured(6).toLatin1()));
  }
  return out;
}

}  // namespace

std::vector<Sent> sentByRecorder(const QString& path) {
  std::vector<Sent> out;
  for (auto& [ms, bytes] : transcriptLines(path, SENT_TAG)) out.push_back({ms, bytes});
  return out;
}

QByteArray receivedByRecorder(const QString& path) {
  QByteArray out;
  for (auto& [ms, bytes] : transcriptLines(path, RECEIVED_TAG)) out += bytes;
  return out;
}

}  // namespace ostrel_test
