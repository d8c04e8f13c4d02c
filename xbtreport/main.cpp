// xbtreport: a saved XBT profile made into its real-time report (the FM 63
// BATHY text or the compact ARGOS form), and a report read back to a table
// of depths and temperatures. See --help.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "platform/version.h"
#include "xbtprofile/argosform.h"
#include "xbtprofile/bathy.h"
#include "xbtprofile/profilefile.h"

namespace {

const char kUsage[] =
    "Usage: xbtreport bathy PROFILE [--call-sign CS] [--recorder-code N] [--tolerance DEG]\n"
    "       xbtreport argos PROFILE [--recorder-code N] [--tolerance DEG] [--hex] [--output FILE]\n"
    "       xbtreport decode [FILE | -] [--near YYYY-MM-DD]\n"
    "       xbtreport --help | --version\n"
    "\n"
    "bathy   the profile's WMO FM 63 BATHY report (JJVV) on standard output; the\n"
    "        significant depths reproduce the profile within --tolerance (0.2 deg C)\n"
    "        and number at most 20 in the upper 500 m; the call sign is the\n"
    "        profile's unless --call-sign gives one; the recorder code (code table\n"
    "        4770) is 99, not known, unless --recorder-code gives one (-1: \"//\")\n"
    "argos   the profile's compact ARGOS form (at most 116 bytes, no zero byte),\n"
    "        raw to standard output or --output, or in hexadecimal with --hex\n"
    "decode  a BATHY report or an ARGOS form (raw or hexadecimal) from FILE or\n"
    "        standard input, printed as its items and a table of depths and\n"
    "        temperatures; a BATHY date's year is the one ending in its digit\n"
    "        nearest before --near (today)\n"
    "PROFILE a CSV or netCDF profile as xbtdrop writes it\n"
    "\n"
    "Exit status: 0 done, 1 the profile or report could not be used, 2 usage.\n";

int usageError(const QString& why) {
  std::fprintf(stderr, "xbtreport: %s\n\n%s", qPrintable(why), kUsage);
  return 2;
}

int failed(const QString& why) {
  std::fprintf(stderr, "xbtreport: %s\n", qPrintable(why));
  return 1;
}

QString codeText(int code, int width) {
  return code < 0 ? QStringLiteral("not known") : QStringLiteral("%1").arg(code, width, 10, QLatin1Char('0'));
}

QString positionText(double lat, double lon) {
  return QStringLiteral("%1 %2 %3 %4")
      .arg(std::abs(lat), 0, 'f', 3)
      .arg(lat < 0 ? QLatin1Char('S') : QLatin1Char('N'))
      .arg(std::abs(lon), 0, 'f', 3)
      .arg(lon < 0 ? QLatin1Char('W') : QLatin1Char('E'));
}

void printTable(const std::vector<xbtprofile::Level>& levels, int decimals) {
  std::printf("%8s  %14s\n", "depth_m", "temperature_C");
  for (const auto& s : levels) std::printf("%8.0f  %14.*f\n", s.depth, decimals, s.temperature);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.contains(QStringLiteral("--version"))) {
    std::printf("%s\n", qPrintable(plat::VersionLine(QStringLiteral("xbtreport"))));
    return 0;
  }
  if (args.isEmpty()) return usageError(QStringLiteral("say what to do: bathy, argos or decode"));
  const QString command = args.takeFirst();
  QString input, callSign, output;
  int recorderCode = xbtprofile::kDefaultRecorderCode;
  double tolerance = xbtprofile::kDefaultTolerance;
  bool hex = false;
  QDate near = QDateTime::currentDateTimeUtc().date();
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    const auto value = [&](QString* v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return true;
    };
    QString v;
    bool ok = true;
    if (a == QLatin1String("--call-sign")) ok = value(&callSign);
    else if (a == QLatin1String("--output")) ok = value(&output);
    else if (a == QLatin1String("--hex")) hex = true;
    else if (a == QLatin1String("--recorder-code")) ok = value(&v) && (recorderCode = v.toInt(&ok), ok) && recorderCode >= -1 && recorderCode <= 99;
    else if (a == QLatin1String("--tolerance")) ok = value(&v) && (tolerance = v.toDouble(&ok), ok) && tolerance > 0 && tolerance <= 10;
    else if (a == QLatin1String("--near")) ok = value(&v) && (near = QDate::fromString(v, Qt::ISODate)).isValid();
    else if (a.startsWith(QLatin1String("--"))) return usageError(QStringLiteral("unknown option %1").arg(a));
    else if (input.isEmpty()) input = a;
    else return usageError(QStringLiteral("one file only (%1?)").arg(a));
    if (!ok) return usageError(QStringLiteral("%1 needs a valid value").arg(a));
  }

  if (command == QLatin1String("bathy") || command == QLatin1String("argos")) {
    if (input.isEmpty()) return usageError(QStringLiteral("name the profile"));
    xbtprofile::SavedProfile saved;
    QString error;
    if (!xbtprofile::readProfile(input, &saved, &error)) return failed(error);
    if (command == QLatin1String("bathy")) {
      xbtprofile::BathyOptions o;
      o.callSign = callSign;
      o.recorderCode = recorderCode;
      o.tolerance = tolerance;
      QString report;
      xbtprofile::BathyChoice choice;
      if (!xbtprofile::encodeBathy(saved.meta, saved.profile, o, &report, &choice, &error)) return failed(QStringLiteral("%1: %2").arg(input, error));
      std::fputs(qPrintable(report), stdout);
      std::fprintf(stderr, "%d significant depths within %.2f deg C (largest difference %.2f deg C on the report's grid)\n",
                   choice.levels, choice.tolerance, choice.largestError);
      return 0;
    }
    QByteArray bytes;
    xbtprofile::ArgosChoice choice;
    if (!xbtprofile::encodeArgosForm(saved.meta, saved.profile, recorderCode, tolerance, &bytes, &choice, &error))
      return failed(QStringLiteral("%1: %2").arg(input, error));
    const QByteArray out = hex ? bytes.toHex() + '\n' : bytes;
    if (output.isEmpty()) {
      std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout);
    } else {
      QFile f(output);
      if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) return failed(QStringLiteral("cannot write %1: %2").arg(output, f.errorString()));
    }
    std::fprintf(stderr, "%d bytes, %d levels within %.2f deg C (largest difference %.3f deg C on the form's grid)\n",
                 static_cast<int>(bytes.size()), choice.levels, choice.tolerance, choice.largestError);
    return 0;
  }

  if (command != QLatin1String("decode")) return usageError(QStringLiteral("unknown command %1").arg(command));
  QFile f;
  const bool fromStdin = input.isEmpty() || input == QLatin1String("-");
  if (fromStdin ? !f.open(stdin, QIODevice::ReadOnly) : (f.setFileName(input), !f.open(QIODevice::ReadOnly)))
    return failed(QStringLiteral("cannot read %1: %2").arg(fromStdin ? QStringLiteral("standard input") : input, f.errorString()));
  QByteArray bytes = f.read(xbtprofile::kMaxBathyChars + 1);
  if (bytes.size() > xbtprofile::kMaxBathyChars) return failed(QStringLiteral("longer than any report"));
  const QByteArray trimmed = bytes.trimmed();
  if (trimmed.toLower().startsWith("b1") && QByteArray::fromHex(trimmed).toHex() == trimmed.toLower())
    bytes = QByteArray::fromHex(trimmed);
  QString error;
  if (!bytes.isEmpty() && static_cast<unsigned char>(bytes[0]) == xbtprofile::kArgosFormByte) {
    xbtprofile::ArgosForm form;
    if (!xbtprofile::decodeArgosForm(bytes, &form, &error)) return failed(error);
    std::printf("ARGOS compact form: launch %s, %s, instrument %s, recorder %s\n",
                form.launchUtc.isValid() ? qPrintable(form.launchUtc.toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")))
                                         : "not known",
                form.hasPosition ? qPrintable(positionText(form.latitude, form.longitude)) : "position not known",
                qPrintable(codeText(form.instrumentCode, 3)), qPrintable(codeText(form.recorderCode, 2)));
    printTable(form.levels, 2);
    return 0;
  }
  xbtprofile::Bathy b;
  if (!xbtprofile::decodeBathy(QString::fromLatin1(bytes), near, &b, &error)) return failed(error);
  std::printf("BATHY report: launch %s, %s, instrument %s, recorder %s, call sign %s%s\n",
              qPrintable(b.launchUtc.toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"))),
              qPrintable(positionText(b.latitude, b.longitude)), qPrintable(codeText(b.instrumentCode, 3)),
              qPrintable(codeText(b.recorderCode, 2)), qPrintable(b.callSign), b.bottom ? ", the last level at the bottom" : "");
  printTable(b.levels, 1);
  return 0;
}
