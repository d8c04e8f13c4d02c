#include "options.h"

#include <QHostAddress>
#include <cmath>

namespace xbtdrop {

const QStringList& ProbeNames() {
  static const QStringList names{"XSV01", "XSV02", "XSV03", "TB",  "T4",  "T5",    "FASTDEEP",
                                 "T6",    "T7",    "DEEPBLUE", "T10", "T11", "INTCAL"};
  return names;
}

bool IsSoundVelocityProbe(const QString& probe) { return probe.startsWith(QLatin1String("XSV")); }

namespace {

bool ReadNumber(const QString& text, double* out) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ReadSeconds(const QString& text, int* out) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok || v < 1 || v > 86400) return false;
  *out = v;
  return true;
}

}  // namespace

bool Parse(const QStringList& args, Options* o, bool* help, QString* error) {
  *help = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    QString name = args[i];
    QString value;
    bool hasValue = false;
    if (name.startsWith(QLatin1String("--")) && name.contains(QLatin1Char('='))) {
      value = name.mid(name.indexOf(QLatin1Char('=')) + 1);
      name = name.left(name.indexOf(QLatin1Char('=')));
      hasValue = true;
    }
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
      *help = true;
      continue;
    }
    static const QStringList valued{"--host",   "--port",   "--recorder",       "--probe",  "--coefficients",
                                    "--depth",  "--output", "--insert-timeout", "--timeout", "--connect-timeout"};
    if (!valued.contains(name)) {
      *error = QStringLiteral("unknown argument: %1").arg(args[i]);
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        *error = QStringLiteral("%1 needs a value").arg(name);
        return false;
      }
      value = args[++i];
    }
    if (name == QLatin1String("--host")) {
      if (value.isEmpty()) {
        *error = QStringLiteral("--host needs an address");
        return false;
      }
      o->host = value;
    } else if (name == QLatin1String("--port")) {
      bool ok = false;
      o->port = value.toInt(&ok);
      if (!ok || o->port < 1 || o->port > 65535) {
        *error = QStringLiteral("not a port number: %1").arg(value);
        return false;
      }
    } else if (name == QLatin1String("--recorder")) {
      const QString kind = value.section(QLatin1Char(':'), 0, 0).toLower();
      const QString address = value.section(QLatin1Char(':'), 1);
      if (kind == QLatin1String("pelio") && address.isEmpty()) {
        o->hardwareQuery = QStringLiteral("Hardware query");
      } else if (kind == QLatin1String("bandu") && address.isEmpty()) {
        o->hardwareQuery = QStringLiteral("Hardware query - B");
      } else if (kind == QLatin1String("network")) {
        QHostAddress ip;
        if (!address.isEmpty() && (!ip.setAddress(address) || ip.protocol() != QAbstractSocket::IPv4Protocol)) {
          *error = QStringLiteral("not an IPv4 address: %1").arg(address);
          return false;
        }
        o->hardwareQuery = address.isEmpty() ? QStringLiteral("Hardware query - N")
                                             : QStringLiteral("Hardware query - N %1").arg(ip.toString());
      } else {
        *error = QStringLiteral("unknown recorder: %1 (pelio, bandu or network[:A.B.C.D])").arg(value);
        return false;
      }
    } else if (name == QLatin1String("--probe")) {
      const QString probe = value.toUpper();
      if (!ProbeNames().contains(probe)) {
        *error = QStringLiteral("unknown probe: %1 (one of %2)").arg(value, ProbeNames().join(QLatin1Char(' ')));
        return false;
      }
      o->probe = probe;
    } else if (name == QLatin1String("--coefficients")) {
      const QStringList ab = value.split(QLatin1Char(','));
      double a = 0, b = 0;
      if (ab.size() != 2 || !ReadNumber(ab[0], &a) || !ReadNumber(ab[1], &b) || a <= 0 || b < 0 || b >= 1) {
        *error = QStringLiteral("--coefficients needs A,B with A above 0 and B from 0 to below 1: %1").arg(value);
        return false;
      }
      o->a = a;
      o->b = b;
    } else if (name == QLatin1String("--depth")) {
      double d = 0;
      if (!ReadNumber(value, &d) || d <= 0 || d > 4000) {
        *error = QStringLiteral("--depth needs metres above 0, at most 4000: %1").arg(value);
        return false;
      }
      o->depth = d;
    } else if (name == QLatin1String("--output")) {
      o->output = value;
    } else {
      int s = 0;
      if (!ReadSeconds(value, &s)) {
        *error = QStringLiteral("%1 needs whole seconds from 1 to 86400: %2").arg(name, value);
        return false;
      }
      if (name == QLatin1String("--insert-timeout")) o->insertTimeoutS = s;
      else if (name == QLatin1String("--timeout")) o->timeoutS = s;
      else o->connectTimeoutS = s;
    }
  }
  // The probe must reach the depth: A t - B t^2 peaks at A^2 / 4B.
  if (o->b > 0 && o->a * o->a / (4 * o->b) < o->depth) {
    *error = QStringLiteral("with A %1 and B %2 the probe never reaches %3 m").arg(o->a).arg(o->b).arg(o->depth);
    return false;
  }
  return true;
}

QString Usage() {
  return QStringLiteral(
      "Usage: xbtdrop [options]\n"
      "\n"
      "Runs one XBT drop through the recorder server sondrel and writes the\n"
      "profile to a CSV file: hardware query, configure, preload checks, probe\n"
      "insertion, prelaunch checks and launch, then every data line down to the\n"
      "maximum depth. The data lines of a drop go to every client of sondrel.\n"
      "\n"
      "Options:\n"
      "  --host HOST           sondrel's address (default 127.0.0.1)\n"
      "  --port N              sondrel's port (default 58295)\n"
      "  --recorder KIND       pelio (default, a Pelio on USB), bandu (a Bandu on\n"
      "                        USB) or network[:A.B.C.D] (a Bandu on the network;\n"
      "                        without an address the last one found)\n"
      "  --probe NAME          the probe (default DEEPBLUE): XSV01 XSV02 XSV03 TB\n"
      "                        T4 T5 FASTDEEP T6 T7 DEEPBLUE T10 T11 INTCAL\n"
      "  --coefficients A,B    the probe's fall rate: depth = A t - B t^2 metres\n"
      "                        after t seconds (default 6.691,0.00225)\n"
      "  --depth METRES        maximum depth (default 760, at most 4000)\n"
      "  --output PATH         the profile file, or an existing folder for the\n"
      "                        default name xbt-YYYYMMDD-HHMMSSZ-PROBE.csv\n"
      "                        (default: that name in the current folder)\n"
      "  --insert-timeout SEC  how long to wait for the probe to be loaded into\n"
      "                        the launcher (default 300)\n"
      "  --timeout SEC         how long to wait for each answer (default 60)\n"
      "  --connect-timeout SEC how long to keep trying to reach sondrel (default 10)\n"
      "  --help                this text\n"
      "\n"
      "The profile has one row per data line: depth_m, then temperature_C and\n"
      "resistance_ohm (sound_velocity_m_s and raw_count for XSV probes), then\n"
      "time (the sample's time after launch, or the computer's UTC time when\n"
      "sondrel's time stamp is set to the processing time).\n"
      "\n"
      "Exit status: 0 the whole drop was recorded; 1 a step failed or the data\n"
      "stopped early (the reason is printed, and data that had arrived is still\n"
      "written); 2 a usage error; 130 interrupted (Ctrl-C: the recorder is told\n"
      "to abort, and data that had arrived is written).\n");
}

}  // namespace xbtdrop
