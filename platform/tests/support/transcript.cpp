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

std::vector<TranscriptEntry> transcriptEntries(const QString& path) {
  std::vector<TranscriptEntry> out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return out;
  static const QRegularExpression re(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d) (rx|tx) (.*)$"));
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const auto m = re.match(QString::fromLatin1(raw));
    if (!m.hasMatch()) continue;
    const long long ms = ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
                          m.captured(3).toLongLong()) * 1000 + m.captured(4).toLongLong();
    out.push_back({ms, m.captured(5) == QLatin1String("rx"), unescape(m.captured(6).toLatin1())});
  }
  return out;
}

std::vector<TranscriptLine> transcriptLines(const QString& path, const char* direction) {
  std::vector<TranscriptLine> out;
  const bool received = QByteArray(direction) == "rx";
  for (TranscriptEntry& e : transcriptEntries(path))
    if (e.received == received) out.push_back({e.ms, std::move(e.bytes)});
  return out;
}

QByteArray escapeTranscriptBytes(const QByteArray& bytes) {
  QByteArray out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (u < 0x20 || u > 0x7E) out += "\\x" + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
    else out += c;
  }
  return out;
}

QByteArray transcriptBytes(const QString& path, const char* direction) {
  QByteArray out;
  for (const TranscriptLine& line : transcriptLines(path, direction)) out += line.bytes;
  return out;
}

}  // namespace oxartest
