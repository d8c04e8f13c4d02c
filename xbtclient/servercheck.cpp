/*
 * Reads which program a socket server says it is and words the result. The name, host and port
 * mappings treat every kind that is not Sondrel as Corvane. hostProgramIn takes the name out of a
 * SERV body, judgeHost compares it with the wanted host name, and the two text builders turn a
 * mismatch or a missing name into the sentence the user sees.
 */
#include "xbtclient/servercheck.h"

#include "xbtclient/wiretexts.h"

namespace xbtclient {
namespace {

// Folds case for ASCII only: adding 32 maps 'A'–'Z' to 'a'–'z', and every other byte is compared
// as it is. Names of different lengths fail at once.
bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The longest name shown as found; the socket server allows 254.
constexpr std::size_t kShownName = 40;

}  // namespace

const char* serverName(ServerKind kind) { return kind == ServerKind::Sondrel ? "sondrel" : "corvane"; }

const char* hostNameOf(ServerKind kind) { return kind == ServerKind::Sondrel ? wire::kSondrelHost : wire::kCorvaneHost; }

int defaultPort(ServerKind kind) { return kind == ServerKind::Sondrel ? 58295 : 58296; }

std::optional<std::string> hostProgramIn(std::string_view servBody) {
  const std::string_view prefix = wire::kHostProgram;
  // substr clamps a body shorter than the prefix, so such a body fails the comparison instead of
  // throwing.
  if (servBody.substr(0, prefix.size()) != prefix) return std::nullopt;
  return std::string(servBody.substr(prefix.size()));
}

HostVerdict judgeHost(std::string_view hostName, ServerKind wanted) {
  // The wanted name matches without regard to case; the unnamed placeholder must match exactly.
  if (sameNoCase(hostName, hostNameOf(wanted))) return HostVerdict::Wanted;
  if (hostName == wire::kUnnamedHost) return HostVerdict::Unnamed;
  return HostVerdict::Other;
}

QString wrongServerText(int port, std::string_view hostName, ServerKind wanted) {
  QString found;
  // Either server's name, including the one wanted, is shown as its user-facing name: "Corvane"
  // while sondrel is wanted gives "port 58296 is corvane, not sondrel".
  for (const ServerKind k : {ServerKind::Sondrel, ServerKind::Corvane})
    if (sameNoCase(hostName, hostNameOf(k))) found = QString::fromLatin1(serverName(k));
  if (found.isEmpty()) {
    if (hostName == wire::kUnnamedHost) {
      found = QStringLiteral("a server that has not named itself (\"%1%2\")")
                  .arg(QLatin1String(wire::kHostProgram), QLatin1String(wire::kUnnamedHost));
    } else {
      std::string shown;
      // At most 40 bytes are shown, bytes outside printable ASCII become '?', and "..." marks a
      // cut: a 50-byte name shows 40 bytes and "...".
      for (const char c : hostName.substr(0, kShownName)) shown.push_back(c >= 0x20 && c < 0x7F ? c : '?');
      if (hostName.size() > kShownName) shown += "...";
      found = QStringLiteral("\"%1\"").arg(QString::fromLatin1(shown.c_str()));
    }
  }
  return QStringLiteral("port %1 is %2, not %3").arg(port).arg(found, QLatin1String(serverName(wanted)));
}

QString noHostNameText(int port, ServerKind wanted, NoHostName why) {
  const QLatin1String request(wire::kGetHostProgram);
  QString what;
  switch (why) {
    case NoHostName::Garbled:
      what = QStringLiteral("it answered \"%1\" with something that is not a framed message").arg(request);
      break;
    case NoHostName::Closed: what = QStringLiteral("it closed the connection when asked \"%1\"").arg(request); break;
    case NoHostName::Silent:
      // Given in whole seconds: 3000 ms shows as 3 s.
      what = QStringLiteral("nothing answered \"%1\" within %2 s").arg(request).arg(kIdentifyMs / 1000);
      break;
  }
  return QStringLiteral("port %1 is not %2: %3").arg(port).arg(QLatin1String(serverName(wanted)), what);
}

}  // namespace xbtclient
