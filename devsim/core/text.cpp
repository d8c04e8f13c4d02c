/*
 * Converts between raw bytes and the typed, readable escape form, and parses small values for
 * knobs and firmware checks; escapeBytes output read back by unescapeText yields the same bytes.
 */
#include "core/text.h"

#include <QDateTime>

namespace devsim {

QByteArray escapeBytes(const QByteArray& bytes) {
  QByteArray out;
  out.reserve(bytes.size() + 8);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c >= 0x20 && c < 0x7f) {
          out += static_cast<char>(c);
        } else {
          // Control bytes and bytes from 0x7F up become two upper-case hex digits: 0x1B gives
          // \x1B.
          static const char digits[] = "0123456789ABCDEF";
          out += "\\x";
          out += digits[c >> 4];
          out += digits[c & 15];
        }
    }
  }
  return out;
}

QByteArray unescapeText(const QString& text, bool* ok) {
  const QByteArray in = text.toUtf8();
  QByteArray out;
  if (ok) *ok = true;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= in.size()) {
      if (ok) *ok = false;
      return {};
    }
    switch (in[i]) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case 'x': {
        bool good = false;
        // Needs two more characters after x, so \x4 at the end of the text is malformed.
        const int value = (i + 2 < in.size()) ? in.mid(i + 1, 2).toInt(&good, 16) : 0;
        if (!good) {
          if (ok) *ok = false;
          return {};
        }
        out += static_cast<char>(value);
        // Skips the two hex digits; the loop's ++i then moves past the second.
        i += 2;
        break;
      }
      default:
        if (ok) *ok = false;
        return {};
    }
  }
  return out;
}

std::optional<bool> parseSwitch(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t == "on" || t == "yes" || t == "true" || t == "1") return true;
  if (t == "off" || t == "no" || t == "false" || t == "0") return false;
  return std::nullopt;
}

// Stops at the first difference or the first position where both are 0; bytes past either end
// count as 0. With n=8, "3.5" against "3.10" differs at index 2 ('5' > '1') and returns 1, and
// "3.5" against "3.5a" returns -1.
int compareVersion(const QByteArray& a, const QByteArray& b, int n) {
  for (int i = 0; i < n; ++i) {
    const int ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const int cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

QByteArray utcClock() {
  return QDateTime::currentDateTimeUtc().toString("HH:mm:ss.zzz").toLatin1();
}

}  // namespace devsim
