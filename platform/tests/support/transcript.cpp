#include "platform/tests/support/transcript.h"

#include <QFile>
#include <QRegularExpression>

namespace oxartest {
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

}  // namespace

std::vector<TranscriptLine> transcriptLines(const QString& path, const char* direction) {
  std::vector<TranscriptLine> out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return out;
  static const QRegularExpression re(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d) (\\S+) (.*)$"));
  const QByteArray tag(direction);
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const auto m = re.match(QString::fromLatin1(raw));
    if (!m.hasMatch() || m.captured(5).toLatin1() != tag) continue;
    const long long ms = ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
                          m.captured(3).toLongLong()) * 1000 + m.captured(4).toLongLong();
    out.push_back({ms, unescape(m.captured(6).toLatin1())});
  }
  return out;
}

QByteArray transcriptBytes(const QString& path, const char* direction) {
  QByteArray out;
  for (const TranscriptLine& line : transcriptLines(path, direction)) out += line.bytes;
  return out;
}

}  // namespace oxartest
