#include "platform/tests/support/replay.h"

#include <QFile>
#include <QTime>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace oxartest {

ScriptedExchange::ScriptedExchange(const QString& path) : entries_(transcriptEntries(path)) {
  for (const TranscriptEntry& e : entries_) {
    if (e.received)
      received_ += e.bytes;
    else
      sent_.push_back({e.bytes, received_.size()});
  }
}

bool ScriptedExchange::write(const char* bytes, std::size_t count) {
  if (diverged()) return false;
  const QByteArray wrote(bytes, static_cast<qsizetype>(count));
  const QByteArray due = received_.mid(written_, wrote.size());
  if (due == wrote) {
    written_ += wrote.size();
    return true;
  }
  qsizetype at = 0;
  while (at < due.size() && due[at] == wrote[at]) ++at;
  divergence_ = QStringLiteral("received byte %1 differs: the code wrote \"%2\", the recording has \"%3\"")
                    .arg(written_ + at)
                    .arg(printable(wrote.mid(at, 40)), printable(due.mid(at, 40)));
  return false;
}

bool ScriptedExchange::readable() const {
  return !diverged() && next_ < sent_.size() && written_ >= sent_[next_].after;
}

std::size_t ScriptedExchange::read(char* buffer, std::size_t max) {
  if (!readable() || max == 0) return 0;
  const Sent& s = sent_[next_];
  const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(max), s.bytes.size() - offset_);
  std::memcpy(buffer, s.bytes.constData() + offset_, static_cast<std::size_t>(n));
  offset_ += n;
  if (offset_ >= s.bytes.size()) {
    ++next_;
    offset_ = 0;
  }
  return static_cast<std::size_t>(n);
}

bool ScriptedExchange::finished() const {
  if (diverged() || written_ != received_.size()) return false;
  return next_ == sent_.size() || sent_[next_].after == received_.size();
}

QByteArray ScriptedExchange::unreadTail() const {
  QByteArray tail;
  for (std::size_t i = next_; i < sent_.size(); ++i) tail += i == next_ ? sent_[i].bytes.mid(offset_) : sent_[i].bytes;
  return tail;
}

QString ScriptedExchange::remaining() const {
  QString text = QStringLiteral("%1 of %2 received bytes written, %3 of %4 device writes read")
                     .arg(written_)
                     .arg(received_.size())
                     .arg(next_)
                     .arg(sent_.size());
  if (written_ < received_.size()) text += QStringLiteral("; next due: \"%1\"").arg(printable(received_.mid(written_, 40)));
  if (next_ < sent_.size())
    text += QStringLiteral("; device's next: \"%1\" after %2 received bytes")
                .arg(printable(sent_[next_].bytes.left(40)))
                .arg(sent_[next_].after);
  return text;
}

bool keepTranscriptFrom(const QString& from, const QByteArray& first, const QString& to, QString* why) {
  std::vector<TranscriptEntry> entries = transcriptEntries(from);
  std::size_t start = 0;
  while (start < entries.size() && !(entries[start].received && entries[start].bytes.contains(first))) ++start;
  if (start == entries.size()) {
    if (why) *why = QStringLiteral("nothing written begins with \"%1\"").arg(printable(first));
    return false;
  }
  entries[start].bytes = entries[start].bytes.mid(entries[start].bytes.indexOf(first));
  QFile out(to);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    if (why) *why = QStringLiteral("cannot write %1").arg(to);
    return false;
  }
  for (std::size_t i = start; i < entries.size(); ++i) {
    const QString time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(entries[i].ms)).toString("HH:mm:ss.zzz");
    out.write(time.toLatin1() + (entries[i].received ? " rx " : " tx ") + escapeTranscriptBytes(entries[i].bytes) +
              '\n');
  }
  return true;
}

bool expectedLines(const QString& expectedPath, const QStringList& actual, QString* why) {
  const char* regenerate = std::getenv("OXAR_REGENERATE_REPLAYS");
  if (regenerate && *regenerate) {
    QFile out(expectedPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      if (why) *why = QStringLiteral("cannot write %1").arg(expectedPath);
      return false;
    }
    for (const QString& line : actual) out.write(line.toUtf8() + '\n');
    return true;
  }
  QFile in(expectedPath);
  if (!in.open(QIODevice::ReadOnly)) {
    if (why) *why = QStringLiteral("no expected file %1 (OXAR_REGENERATE_REPLAYS=1 writes it)").arg(expectedPath);
    return false;
  }
  QStringList expected = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
  if (!expected.isEmpty() && expected.last().isEmpty()) expected.removeLast();
  for (qsizetype i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    const QString e = i < expected.size() ? expected[i] : QStringLiteral("(nothing)");
    const QString a = i < actual.size() ? actual[i] : QStringLiteral("(nothing)");
    if (e != a) {
      if (why) *why = QStringLiteral("line %1: expected \"%2\", replay gave \"%3\"").arg(i + 1).arg(e, a);
      return false;
    }
  }
  return true;
}

QString printable(const QByteArray& bytes) { return QString::fromLatin1(escapeTranscriptBytes(bytes)); }

}  // namespace oxartest
