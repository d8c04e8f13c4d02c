/*
 * Builds a BATHY report from a profile's metadata and measured levels, and reads such a report
 * back into a Bathy. encodeBathy first checks the profile kind, launch time, position, call sign,
 * recorder code and tolerance. It then puts the measured levels on a grid of whole metres and
 * tenths of a degree and lets significantLevels pick levels, with fitsUpper500 as the test they
 * must pass. It writes the header line, section 2 at ten groups a line, and the call sign.
 * decodeBathy checks the header groups in order and finds section 2 by its 8888 group. It reads
 * zzTTT levels until 66666 or the last group, which validCallSign must accept, as the encoder's
 * call sign must be.
 */
#include "xbtprofile/bathy.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

#include "xbtprofile/significant.h"

namespace xbtprofile {
namespace {

// The encoder writes section 2's groups, starting with 88888, at this many to a line after the
// header line.
constexpr int kGroupsPerLine = 10;
// Sea water lies well within these; TTT then never collides with 999zz.
constexpr double kLowestTemperature = -9.9;
// -9.9 is written as 599 and 49.9 as 499, so every TTT written stays below 600, the bound
// decodeBathy enforces.
constexpr double kHighestTemperature = 49.9;
// 99 hundreds in a two-digit 999zz group plus 99 metres in zz is the deepest level the groups can
// express.
constexpr int kDeepestMetres = 9999;
// The tolerance no longer grows past this to fit the upper 500 m, deg C.
constexpr double kLargestTolerance = 10;

// Pads with zeros to the width, so digits(7, 2) is "07"; a wider value is not cut.
QString digits(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// TTT: tenths of a degree, 500 added to the absolute value of a negative one.
QString temperatureGroup(double t) {
  // Rounds the magnitude to tenths first: -1.54 gives 15 and so 515, while -0.04 gives 0 and is
  // written 000, not 500.
  const int tenths = static_cast<int>(std::lround(std::fabs(t) * 10));
  return digits(t < 0 && tenths > 0 ? 500 + tenths : tenths, 3);
}

// Letters and digits, at least one letter: a group of digits alone is a
// level or a section's group, never a call sign.
bool validCallSign(const QString& s) {
  // The lookahead demands at least one capital letter; lower case is refused, which is why the
  // encoder upper-cases the name first.
  static const QRegularExpression re(QStringLiteral("^(?=[A-Z0-9]*[A-Z])[A-Z0-9]{3,10}$"));
  // JJVV and 8888-prefixed names are refused as well, so decodeBathy can never take a call sign
  // for the header or the 8888k1 group.
  return re.match(s).hasMatch() && s != QLatin1String("JJVV") && !s.startsWith(QLatin1String("8888")) &&
         s != QLatin1String("66666") && s != QLatin1String("99999");
}

// At most 20 levels in the upper 500 m.
bool fitsUpper500(const std::vector<Level>& levels) {
  int upper = 0;
  // A level at exactly 500 m counts as one of the upper 500 m.
  for (const Level& s : levels) upper += s.depth <= 500 ? 1 : 0;
  return upper <= kMaxLevelsUpper500;
}

// Checks characters [from, to), with a negative `to` meaning the end of the string; an empty range
// passes.
bool allDigits(const QString& s, int from = 0, int to = -1) {
  if (to < 0) to = static_cast<int>(s.size());
  for (int i = from; i < to; ++i)
    if (!s[i].isDigit()) return false;
  return true;
}

}  // namespace

bool encodeBathy(const Metadata& meta, const Profile& profile, const BathyOptions& options, QString* report,
                 BathyChoice* choice, QString* error) {
  // A call sign in the options overrides the ship's name from the metadata.
  const QString callSign = (options.callSign.isEmpty() ? meta.ship : options.callSign).toUpper();
  if (profile.SoundVelocity()) {
    *error = QStringLiteral("a sound-speed profile: BATHY carries temperatures only");
    return false;
  }
  if (!meta.launchUtc.isValid()) {
    *error = QStringLiteral("the launch time is not known");
    return false;
  }
  // A missing position and one out of range are refused alike.
  if (!meta.position || std::fabs(meta.position->latitude) > 90 || std::fabs(meta.position->longitude) > 180) {
    *error = QStringLiteral("the position is not known");
    return false;
  }
  if (!validCallSign(callSign)) {
    *error = callSign.isEmpty() ? QStringLiteral("the ship's call sign is not known (give one)")
                                : QStringLiteral("\"%1\" is not a call sign (3 to 10 letters and digits)").arg(callSign);
    return false;
  }
  // -1 passes as not known and is written as "//".
  if (options.recorderCode < -1 || options.recorderCode > 99) {
    *error = QStringLiteral("recorder code %1 is not one of code table 4770 (0 to 99)").arg(options.recorderCode);
    return false;
  }
  // Written as a negated comparison so that NaN is refused too.
  if (!(options.tolerance > 0)) {
    *error = QStringLiteral("the tolerance must be above 0");
    return false;
  }
  // The levels are rounded to tenths of a degree here, so what is encoded and what the error is
  // measured against are the report's own values.
  const std::vector<Level> grid = onReportGrid(MeasuredLevels(profile), 0.1);
  if (grid.empty()) {
    *error = QStringLiteral("no measured samples");
    return false;
  }
  for (const Level& s : grid) {
    // The 1e-9 margin lets a grid value that lands on a limit through floating-point rounding
    // still pass.
    if (s.temperature < kLowestTemperature - 1e-9 || s.temperature > kHighestTemperature + 1e-9) {
      *error = QStringLiteral("%1 deg C at %2 m lies outside what the report carries (%3 to %4)")
                   .arg(s.temperature, 0, 'f', 1)
                   .arg(s.depth)
                   .arg(kLowestTemperature)
                   .arg(kHighestTemperature);
      return false;
    }
    if (s.depth > kDeepestMetres) {
      *error = QStringLiteral("a depth beyond %1 m").arg(kDeepestMetres);
      return false;
    }
  }
  // significantLevels may raise the tolerance up to kLargestTolerance; `used` receives the value
  // it settled on, for `choice`.
  double used = options.tolerance;
  const std::vector<Level> levels = significantLevels(grid, options.tolerance, fitsUpper500, &used, kLargestTolerance);

  const QDateTime t = meta.launchUtc.toUTC();
  const double latitude = meta.position->latitude, longitude = meta.position->longitude;
  const QDate d = t.date();
  QStringList lines;
  // Thousandths of a degree: 45.1234 becomes 45123 (five digits) and a longitude of 123.4567
  // becomes 123457 (six digits).
  const int lat = static_cast<int>(std::lround(std::fabs(latitude) * 1000));
  const int lon = static_cast<int>(std::lround(std::fabs(longitude) * 1000));
  // A latitude of 0 counts as north and a longitude of 0 as east.
  const int quadrant = latitude >= 0 ? (longitude >= 0 ? 1 : 7) : (longitude >= 0 ? 3 : 5);
  // The year's last digit is J; the "/" after the minute says the wind and air-temperature groups
  // are left out.
  lines << QStringLiteral("JJVV %1%2%3 %4%5/ %6%7 %8")
               .arg(digits(d.day(), 2), digits(d.month(), 2), QString::number(d.year() % 10), digits(t.time().hour(), 2),
                    digits(t.time().minute(), 2), QString::number(quadrant), digits(lat, 5), digits(lon, 6));
  QStringList groups;
  // k1 = 8 (code table 2262): the levels are significant depths.
  groups << QStringLiteral("88888")
         << (meta.wmoCode > 0 && meta.wmoCode <= 999 ? digits(meta.wmoCode, 3)
                                                                                 : QStringLiteral("///")) +
                (options.recorderCode >= 0 ? digits(options.recorderCode, 2) : QStringLiteral("//"));
  // Starting at 0, levels above 100 m need no 999 group; a first level at 250 m writes "99902" and
  // then "50" followed by its TTT.
  int hundreds = 0;
  for (const Level& s : levels) {
    const int z = static_cast<int>(s.depth);
    if (z / 100 != hundreds) {
      hundreds = z / 100;
      groups << QStringLiteral("999") + digits(hundreds, 2);
    }
    QString g = digits(z % 100, 2) + temperatureGroup(s.temperature);
    // "00000" is the bottom group: 0.0 deg C there is written as -0.0.
    if (g == QLatin1String("00000")) g = QStringLiteral("00500");
    groups << g;
  }
  // mid() takes whatever remains for the last line, so a partial line of fewer than ten groups is
  // fine.
  for (int i = 0; i < groups.size(); i += kGroupsPerLine) lines << groups.mid(i, kGroupsPerLine).join(QLatin1Char(' '));
  lines << callSign + QLatin1Char('=');
  *report = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
  if (choice) {
    choice->tolerance = used;
    choice->levels = static_cast<int>(levels.size());
    // The error compares the chosen levels against the gridded measurements, not against the raw
    // profile.
    choice->largestError = largestInterpolationError(grid, levels);
  }
  return true;
}

bool decodeBathy(const QString& text, const QDate& near, Bathy* out, QString* error) {
  // Checked before trimming or splitting, so an oversized text costs no work.
  if (text.size() > kMaxBathyChars) {
    *error = QStringLiteral("longer than any report");
    return false;
  }
  QString body = text.trimmed();
  if (body.endsWith(QLatin1Char('='))) body.chop(1);
  const QStringList g = body.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  const auto fail = [&](const QString& why) {
    *error = why;
    return false;
  };
  // Eight groups at least: five in the header, 8888k1, the instrument group and the call sign.
  if (g.size() < 8 || g[0] != QLatin1String("JJVV")) return fail(QStringLiteral("not a BATHY report (no JJVV first)"));
  if (g[1].size() != 5 || !allDigits(g[1])) return fail(QStringLiteral("the date group \"%1\" is not YYMMJ").arg(g[1]));
  // Only GGgg must be digits; the fifth character is not checked.
  if (g[2].size() != 5 || !allDigits(g[2], 0, 4)) return fail(QStringLiteral("the time group \"%1\" is not GGgg/").arg(g[2]));
  if (g[3].size() != 6 || !allDigits(g[3]) || g[4].size() != 6 || !allDigits(g[4]))
    return fail(QStringLiteral("the position \"%1 %2\" is not QcLaLaLaLaLa LoLoLoLoLoLo").arg(g[3], g[4]));
  Bathy b;
  const int day = g[1].left(2).toInt(), month = g[1].mid(2, 2).toInt(), j = g[1].mid(4, 1).toInt();
  // The year ending in J at most a year after `near`, counted without a
  // loop (a year near the calendar's start has no such year before it).
  const int latest = near.year() + 1;
  // Counts back from the year after `near`; the +10 undoes C++'s negative remainder. With near in
  // 2026, latest is 2027: J = 5 gives 2025, and J = 8 gives (7-8)%10 = -1, then 9, so 2018.
  const int year = latest - ((latest % 10 - j) % 10 + 10) % 10;
  if (!near.isValid() || year < 1) return fail(QStringLiteral("no year ending in %1 near %2").arg(j).arg(near.toString(Qt::ISODate)));
  const QDate date(year, month, day);
  // An hour of 24 or a minute of 60 gives an invalid time and is refused below.
  const QTime time(g[2].left(2).toInt(), g[2].mid(2, 2).toInt());
  if (!date.isValid() || !time.isValid()) return fail(QStringLiteral("no such date and time: %1 %2").arg(g[1], g[2]));
  b.launchUtc = QDateTime(date, time, Qt::UTC);
  const int quadrant = g[3].left(1).toInt();
  const double lat = g[3].mid(1).toInt() / 1000.0, lon = g[4].toInt() / 1000.0;
  if (quadrant != 1 && quadrant != 3 && quadrant != 5 && quadrant != 7)
    return fail(QStringLiteral("quadrant %1 is not 1, 3, 5 or 7").arg(quadrant));
  // Five digits can express up to 99.999 degrees of latitude, so the range is checked here.
  if (lat > 90 || lon > 180) return fail(QStringLiteral("the position lies beyond 90 or 180 degrees"));
  b.latitude = quadrant == 3 || quadrant == 5 ? -lat : lat;
  b.longitude = quadrant == 5 || quadrant == 7 ? -lon : lon;

  // The optional wind and air-temperature groups come before section 2.
  qsizetype i = 5;
  while (i < g.size() && !(g[i].size() == 5 && g[i].startsWith(QLatin1String("8888")))) ++i;
  // There must be at least one group after 8888k1, for the instrument code.
  if (i + 1 >= g.size()) return fail(QStringLiteral("no section 2 (8888k1 and the instrument group)"));
  // The fifth character of the 8888k1 group is k1.
  if (g[i][4] != QLatin1Char('7') && g[i][4] != QLatin1Char('8'))
    return fail(QStringLiteral("k1 = %1: neither selected (7) nor significant (8) depths").arg(g[i][4]));
  const QString& inst = g[++i];
  if (inst.size() != 5) return fail(QStringLiteral("the instrument group \"%1\" is not IXIXIXXRXR").arg(inst));
  b.instrumentCode = allDigits(inst, 0, 3) ? inst.left(3).toInt() : -1;
  b.recorderCode = allDigits(inst, 3, 5) ? inst.mid(3, 2).toInt() : -1;
  // Each part must be all digits or all slashes; a mix of the two is refused.
  if ((b.instrumentCode < 0 && inst.left(3) != QLatin1String("///")) || (b.recorderCode < 0 && inst.mid(3) != QLatin1String("//")))
    return fail(QStringLiteral("the instrument group \"%1\" is not IXIXIXXRXR").arg(inst));
  ++i;
  int hundreds = 0;
  // Section 2 ends at 66666 (section 3) or the call sign (the last group).
  for (; i < g.size() - 1 && g[i] != QLatin1String("66666"); ++i) {
    const QString& x = g[i];
    if (x.size() != 5 || !allDigits(x)) return fail(QStringLiteral("\"%1\" is not a zzTTT group").arg(x));
    if (x.startsWith(QLatin1String("999"))) {
      const int h = x.mid(3).toInt();
      // A repeated hundreds group is allowed; only a smaller one is refused.
      if (h < hundreds) return fail(QStringLiteral("the depths go back up at \"%1\"").arg(x));
      hundreds = h;
      continue;
    }
    const bool lastOfSection = i + 1 == g.size() - 1 || g[i + 1] == QLatin1String("66666");
    // Only as the last group of the section, after at least one level, does 00000 mark the bottom;
    // anywhere else it is read as a level.
    if (x == QLatin1String("00000") && lastOfSection && !b.levels.empty()) {
      b.bottom = true;
      continue;
    }
    const int ttt = x.mid(2).toInt();
    // Codes 600 to 999 belong to neither sign.
    if (ttt >= 600) return fail(QStringLiteral("\"%1\": temperature code %2 is neither a positive nor a negative value").arg(x).arg(ttt));
    // 515 gives -1.5 and 215 gives 21.5.
    const double t = ttt >= 500 ? -(ttt - 500) / 10.0 : ttt / 10.0;
    const double z = hundreds * 100 + x.left(2).toInt();
    // Depths must rise strictly, so a repeated depth is refused.
    if (!b.levels.empty() && z <= b.levels.back().depth)
      return fail(QStringLiteral("the depths do not increase at \"%1\" (%2 m)").arg(x).arg(z));
    b.levels.push_back({z, t});
  }
  if (b.levels.empty()) return fail(QStringLiteral("no temperature levels"));
  // Section 3 (at most 66666, 1ZdZdZdZd and k5DcDcVcVc) is skipped.
  if (i < g.size() - 1 && g[i] == QLatin1String("66666")) i = g.size() - 1;
  // A report cut off inside its levels ends in a zzTTT group, which has no letter, so it fails
  // here.
  b.callSign = g.last();
  if (!validCallSign(b.callSign)) return fail(QStringLiteral("\"%1\" is not a call sign").arg(b.callSign));
  *out = std::move(b);
  return true;
}

}  // namespace xbtprofile
