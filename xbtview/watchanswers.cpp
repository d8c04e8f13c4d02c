#include "xbtview/watchanswers.h"

#include <QRegularExpression>
#include <QStringList>

#include "platform/framing.h"
#include "xbtclient/wiretexts.h"
#include "xbtprofile/profile.h"

namespace xbtview {

namespace {

// True when every line of the body is a data line (the form the profile
// library reads), and there is at least one.
bool allDataLines(std::string_view body) {
  int rows = 0;
  for (std::string_view rest = body; !rest.empty();) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    if (!line.empty()) {
      if (!xbtprofile::ParseDataLine(line)) return false;
      ++rows;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  return rows > 0;
}

}  // namespace

WatchAnswer readWatchAnswer(std::string_view head, std::string_view body) {
  WatchAnswer a;
  const QString text = QString::fromLatin1(body.data(), static_cast<qsizetype>(body.size()));
  if (frame::SameHead(head, wire::kData)) {
    a.kind = AnswerKind::DataLines;
    return a;
  }
  if (text.contains(QLatin1String(wire::kSystemReset), Qt::CaseInsensitive)) {
    a.kind = AnswerKind::SystemReset;
    return a;
  }
  if (text.contains(QLatin1String(wire::kAboutToShutdown), Qt::CaseInsensitive)) {
    a.kind = AnswerKind::Shutdown;
    return a;
  }
  if (!frame::SameHead(head, wire::kInfo)) return a;
  if (body.empty()) {
    a.kind = AnswerKind::NoData;
  } else if (text == QLatin1String(wire::kNotConfigured)) {
    a.kind = AnswerKind::Configuration;
  } else if (text.endsWith(QLatin1String(wire::kIsSetUp))) {
    // "<DEVICE> <probe> is set up"
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    a.kind = AnswerKind::Configuration;
    if (words.size() == 5) a.probe = words[1];
  } else if (text.startsWith(QLatin1String("offset =")) || text == QLatin1String("No coefficients available")) {
    static const QRegularExpression maxDepth(QStringLiteral("max depth =\\s*([0-9.]+)"));
    a.kind = AnswerKind::Coefficients;
    const QRegularExpressionMatch m = maxDepth.match(text);
    if (m.hasMatch()) a.maxDepth = m.captured(1).toDouble();
  } else if (allDataLines(body)) {
    a.kind = AnswerKind::RecoveredData;
  }
  return a;
}

}  // namespace xbtview
