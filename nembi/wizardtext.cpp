#include "nembi/wizardtext.h"

namespace nembi {

namespace {
// From the first occurrence of `what` to the end; all of it when absent.
QString fromFirst(const QString& text, const QString& what) {
  const qsizetype at = text.indexOf(what);
  return at < 0 ? text : text.mid(at);
}
}  // namespace

bool readDottedQuad(const QString& text, std::array<int, 4>* numbers, char lead) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  auto skipBlanks = [&] {
    while (i < n && text.at(i).isSpace()) ++i;
  };
  if (lead) {
    if (i >= n || text.at(i) != QLatin1Char(lead)) return false;
    ++i;
  }
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (i >= n || text.at(i) != QLatin1Char('.')) return false;
      ++i;
    }
    skipBlanks();
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) negative = text.at(i++) == QLatin1Char('-');
    long long value = 0;
    int digits = 0;
    while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
      if (++digits > 9) return false;
      value = value * 10 + (text.at(i).unicode() - '0');
      ++i;
    }
    if (digits == 0) return false;
    (*numbers)[k] = static_cast<int>(negative ? -value : value);
  }
  return true;
}

bool readTypedAddress(const QString& text, QString* address) {
  std::array<int, 4> q{};
  if (!readDottedQuad(text, &q)) return false;
  for (int v : q)
    if (v < 0 || v > 255) return false;
  *address = QString::asprintf("%d.%d.%d.%d", q[0], q[1], q[2], q[3]);
  return true;
}

StatusSettings readStatusReply(const QString& received) {
  StatusSettings s;
  s.addressTail = fromFirst(received, QStringLiteral("IP Address"));
  s.addressValue = fromFirst(s.addressTail, QStringLiteral(":"));
  std::array<int, 4> q{};
  if (!readDottedQuad(s.addressValue, &q, ':')) q = {0, 0, 0, 0};
  s.address = QString::asprintf("%d.%d.%d.%d", q[0], q[1], q[2], q[3]);

  s.dhcpTail = fromFirst(received, QStringLiteral("DHCP  "));
  s.dhcpValue = fromFirst(s.dhcpTail, QStringLiteral(":"));
  s.dhcpWord = s.dhcpValue.left(11);
  if (s.dhcpWord.contains(QLatin1String("On")) || s.dhcpWord.contains(QLatin1String("Enabled"))) s.dhcp = DhcpSetting::On;
  if (s.dhcpWord.contains(QLatin1String("Off")) || s.dhcpWord.contains(QLatin1String("Disabled")))
    s.dhcp = DhcpSetting::Off;
  return s;
}

QString addressLabel(const StatusSettings& settings) {
  switch (settings.dhcp) {
    case DhcpSetting::On: return QStringLiteral("Current DHCP IP address: %1").arg(settings.address);
    case DhcpSetting::Off: return QStringLiteral("Current Static IP address: %1").arg(settings.address);
    case DhcpSetting::Unknown: break;
  }
  return QStringLiteral("Current IP address: %1 (DHCP setting not shown)").arg(settings.address);
}

}  // namespace nembi
