#include "options.h"

#include <QHostAddress>
#include <cmath>

namespace xbtdrop {

namespace {

bool ReadNumber(const QString& text, double* out) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// A whole number from lo to hi; `out` stays as it was otherwise.
bool ReadWhole(const QString& text, int lo, int hi, int* out) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ReadPort(const QString& text, int* out) { return ReadWhole(text, 1, 65535, out); }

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
    if (name == QLatin1String("--version")) {
      o->version = true;
      continue;
    }
    if (name == QLatin1String("--send-outbox")) {
      o->sendOutbox = true;
      continue;
    }
    if (name == QLatin1String("--recover") || name == QLatin1String("--abort")) {
      if (o->mode != Mode::Drop) {
        *error = QStringLiteral("--recover and --abort cannot go together");
        return false;
      }
      o->mode = name == QLatin1String("--recover") ? Mode::Recover : Mode::Abort;
      continue;
    }
    static const QStringList valued{"--host",     "--port",   "--recorder", "--probe",          "--coefficients",
                                    "--depth",    "--output", "--format",   "--position",       "--gpsd",
                                    "--ship",     "--cruise", "--insert-timeout", "--timeout", "--connect-timeout",
                                    "--send",     "--corvane", "--recorder-code", "--outbox"};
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
      if (!ReadPort(value, &o->port)) {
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
      o->probeGiven = true;
    } else if (name == QLatin1String("--coefficients")) {
      const QStringList ab = value.split(QLatin1Char(','));
      double a = 0, b = 0;
      if (ab.size() != 2 || !ReadNumber(ab[0], &a) || !ReadNumber(ab[1], &b) || a <= 0 || b >= 1) {
        *error = QStringLiteral("--coefficients needs A,B with A above 0 and B from 0 to below 1 "
                                "(or from -0.1 to -10, as the WMO table writes it in 1e-3): %1")
                     .arg(value);
        return false;
      }
      QString note;
      if (!NormaliseB(b, &o->b, &note)) {
        *error = QStringLiteral("--coefficients %1: %2").arg(value, note);
        return false;
      }
      o->a = a;
      o->coefficientsNote = note;
      o->coefficientsGiven = true;
    } else if (name == QLatin1String("--format")) {
      const QString f = value.toLower();
      if (f != QLatin1String("csv") && f != QLatin1String("netcdf") && f != QLatin1String("both")) {
        *error = QStringLiteral("--format needs csv, netcdf or both: %1").arg(value);
        return false;
      }
      o->csv = f != QLatin1String("netcdf");
      o->netcdf = f != QLatin1String("csv");
    } else if (name == QLatin1String("--position")) {
      if (value.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        o->noPosition = true;
        o->position.reset();
        continue;
      }
      const QStringList ll = value.split(QLatin1Char(','));
      Position p;
      if (ll.size() != 2 || !ReadNumber(ll[0], &p.latitude) || !ReadNumber(ll[1], &p.longitude) ||
          std::fabs(p.latitude) > 90 || std::fabs(p.longitude) > 180) {
        *error = QStringLiteral("--position needs LAT,LON in decimal degrees (north and east positive) or none: %1")
                     .arg(value);
        return false;
      }
      o->position = p;
      o->noPosition = false;
    } else if (name == QLatin1String("--gpsd")) {
      const QString host = value.section(QLatin1Char(':'), 0, 0);
      const QString port = value.section(QLatin1Char(':'), 1);
      int n = 0;
      if (host.isEmpty() || (!port.isEmpty() && !ReadPort(port, &n))) {
        *error = QStringLiteral("--gpsd needs HOST[:PORT]: %1").arg(value);
        return false;
      }
      o->gpsdHost = host;
      if (!port.isEmpty()) o->gpsdPort = port;
    } else if (name == QLatin1String("--ship") || name == QLatin1String("--cruise")) {
      if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        *error = QStringLiteral("%1 needs one line of text").arg(name);
        return false;
      }
      if (name == QLatin1String("--ship")) {
        o->ship = value.trimmed();
        o->shipGiven = true;
      } else {
        o->cruise = value.trimmed();
        o->cruiseGiven = true;
      }
    } else if (name == QLatin1String("--depth")) {
      double d = 0;
      if (!ReadNumber(value, &d) || d <= 0 || d > 4000) {
        *error = QStringLiteral("--depth needs metres above 0, at most 4000: %1").arg(value);
        return false;
      }
      o->depth = d;
    } else if (name == QLatin1String("--output")) {
      o->output = value;
    } else if (name == QLatin1String("--send")) {
      const QString kind = value.toLower();
      if (kind != QLatin1String("iridium") && kind != QLatin1String("argos")) {
        *error = QStringLiteral("--send needs iridium or argos: %1").arg(value);
        return false;
      }
      o->send = kind;
    } else if (name == QLatin1String("--corvane")) {
      const QString host = value.section(QLatin1Char(':'), 0, 0);
      const QString port = value.section(QLatin1Char(':'), 1);
      if (host.isEmpty() || (!port.isEmpty() && !ReadPort(port, &o->corvanePort))) {
        *error = QStringLiteral("--corvane needs HOST[:PORT]: %1").arg(value);
        return false;
      }
      o->corvaneHost = host;
    } else if (name == QLatin1String("--recorder-code")) {
      if (!ReadWhole(value, 0, 99, &o->recorderCode)) {
        *error = QStringLiteral("--recorder-code needs a code of table 4770, 0 to 99: %1").arg(value);
        return false;
      }
    } else if (name == QLatin1String("--outbox")) {
      if (value.isEmpty()) {
        *error = QStringLiteral("--outbox needs a folder");
        return false;
      }
      o->outbox = value;
    } else {
      int s = 0;
      if (!ReadWhole(value, 1, 86400, &s)) {
        *error = QStringLiteral("%1 needs whole seconds from 1 to 86400: %2").arg(name, value);
        return false;
      }
      if (name == QLatin1String("--insert-timeout")) o->insertTimeoutS = s;
      else if (name == QLatin1String("--timeout")) o->timeoutS = s;
      else o->connectTimeoutS = s;
    }
  }
  if (o->mode != Mode::Drop && (!o->send.isEmpty() || o->sendOutbox)) {
    *error = QStringLiteral("--send and --send-outbox go with a drop only, not with --recover or --abort");
    return false;
  }
  if (o->sendOutbox && !o->send.isEmpty()) {
    *error = QStringLiteral("--send-outbox sends what is kept; it runs no drop, so --send does not go with it");
    return false;
  }
  if (o->mode != Mode::Drop || o->sendOutbox) return true;
  // The probe must reach the depth: A t - B t^2 peaks at A^2 / 4B.
  if (o->coefficientsGiven && o->b > 0 && o->a * o->a / (4 * o->b) < o->depth) {
    *error = QStringLiteral("with A %1 and B %2 the probe never reaches %3 m").arg(o->a).arg(o->b).arg(o->depth);
    return false;
  }
  return true;
}

bool ApplyProbeDefaults(Options* o, QString* error) {
  if (o->coefficientsGiven) return true;
  const auto probe = FindProbe(o->probe);
  if (!probe || !probe->HasEquation()) {
    if (o->mode != Mode::Drop) {
      o->a = o->b = 0;
      return true;
    }
    *error = QStringLiteral("%1 has no standard fall-rate equation (code table 1770 lists none): give --coefficients A,B")
                 .arg(o->probe);
    return false;
  }
  o->a = probe->a;
  o->b = probe->b;
  if (o->mode == Mode::Drop && o->a * o->a / (4 * o->b) < o->depth) {
    *error = QStringLiteral("a %1 probe (A %2, B %3) never reaches %4 m").arg(o->probe).arg(o->a).arg(o->b).arg(o->depth);
    return false;
  }
  return true;
}

int RecordedInstrumentCode(const Options& o) {
  const auto probe = FindProbe(o.probe);
  if (!probe) return 0;
  return o.coefficientsGiven ? InstrumentCode(o.probe, o.a, o.b) : probe->wmoCode;
}

QString Usage() {
  return QStringLiteral(
      "Usage: xbtdrop [options]\n"
      "       xbtdrop --recover [options]\n"
      "       xbtdrop --abort [options]\n"
      "\n"
      "Runs one XBT drop through the recorder server sondrel and writes the\n"
      "profile: hardware query, configure, preload checks, probe insertion,\n"
      "prelaunch checks and launch, then every data line down to the maximum\n"
      "depth. Rows are on disk as they arrive (in a file named -partial until\n"
      "the drop has ended); an existing file is never overwritten.\n"
      "--recover writes the last drop sondrel holds as a profile marked\n"
      "recovered; --abort ends a drop left running on the recorder (by a client\n"
      "or server that died) and checks that the recorder answers again.\n"
      "\n"
      "Options:\n"
      "  --host HOST           sondrel's address (default 127.0.0.1)\n"
      "  --port N              sondrel's port (default 58295)\n"
      "  --recorder KIND       pelio (default, a Pelio on USB), bandu (a Bandu on\n"
      "                        USB) or network[:A.B.C.D] (a Bandu on the network;\n"
      "                        without an address the last one found)\n"
      "  --probe NAME          the probe (default DEEPBLUE): XSV01 XSV02 XSV03 TB\n"
      "                        T4 T5 FASTDEEP T6 T7 DEEPBLUE T10 T11 INTCAL\n"
      "  --coefficients A,B    the fall rate: depth = A t - B t^2 metres after t\n"
      "                        seconds (default: the probe's equation in WMO code\n"
      "                        table 1770, e.g. T5 6.828,0.00182). A negative B\n"
      "                        from -0.1 to -10 is read as the table writes it,\n"
      "                        in 1e-3 (-1.82 as 0.00182); any other negative B\n"
      "                        is refused as ambiguous: give it positive. A and B\n"
      "                        that are a row of the table for the probe record\n"
      "                        its code (DEEPBLUE 6.472,0.00216: 051)\n"
      "  --depth METRES        maximum depth (default 760, at most 4000)\n"
      "  --output PATH         the profile file, or an existing folder for the\n"
      "                        default name xbt-YYYYMMDDTHHMMSSZ-PROBE.csv (the\n"
      "                        launch time; default: the current folder)\n"
      "  --format KIND         csv (default), netcdf or both\n"
      "  --position LAT,LON    the launch position in decimal degrees, or none\n"
      "                        (default: asked of gpsd when one runs)\n"
      "  --gpsd HOST[:PORT]    where gpsd runs (default localhost:2947)\n"
      "  --ship CALLSIGN       the ship's call sign (remembered)\n"
      "  --cruise NAME         the cruise (remembered)\n"
      "  --insert-timeout SEC  how long to wait for the probe to be loaded into\n"
      "                        the launcher (default 300)\n"
      "  --timeout SEC         how long to wait for each answer (default 60)\n"
      "  --connect-timeout SEC how long to keep trying to reach sondrel (default 3)\n"
      "  --recover             write the last drop sondrel holds\n"
      "  --abort               end a drop left running on the recorder\n"
      "  --send iridium|argos  after a whole drop, send its report ashore through\n"
      "                        corvane: the WMO FM 63 BATHY report (JJVV) by\n"
      "                        Iridium, the compact ARGOS form by ARGOS; it is kept\n"
      "                        in the outbox until corvane reports it finished\n"
      "  --send-outbox         send every report kept in the outbox, oldest first\n"
      "                        (no drop)\n"
      "  --corvane HOST[:PORT] corvane's address (default 127.0.0.1:58296)\n"
      "  --recorder-code N     the recorder's code in the report, code table 4770\n"
      "                        (default 99: not known; the table has no entry for\n"
      "                        these recorders)\n"
      "  --outbox FOLDER       the outbox (default: outbox in the profiles' folder)\n"
      "  --help                this text\n"
      "  --version             the suite's version\n"
      "\n"
      "The CSV file opens with '#' lines of metadata (launch time, position,\n"
      "ship, cruise, probe, WMO code, coefficients, recorder, time stamps,\n"
      "status), then one row per data line: sample, elapsed_s, depth_m,\n"
      "temperature_C and resistance_ohm (sound_speed_m_s and raw_count for XSV\n"
      "probes), time_utc, flag. The netCDF file follows the CF conventions\n"
      "(featureType profile) and carries the same metadata.\n"
      "\n"
      "Exit status: 0 the whole drop was recorded (--recover: written; --abort:\n"
      "the recorder answers); 1 a step failed or the data stopped early (the\n"
      "reason is printed, and data that had arrived is still written, marked\n"
      "partial; with --send also: the report could not be made); 2 a usage\n"
      "error; 3 the drop was recorded but its report was\n"
      "not sent (--send-outbox: a report was not sent), kept in the outbox;\n"
      "130 interrupted (Ctrl-C: the recorder is told\n"
      "to abort, and data that had arrived is written, marked partial).\n");
}

}  // namespace xbtdrop
