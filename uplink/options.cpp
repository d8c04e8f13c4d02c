#include "uplink/options.h"

namespace uplink {
namespace {

bool ReadInt(const QString& text, int low, int high, int* out) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok || v < low || v > high) return false;
  *out = v;
  return true;
}

// A header line of the record: printable ASCII only (no line end).
bool PlainLine(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
  return true;
}

}  // namespace

bool Parse(const QStringList& args, Options* o, bool* help, QString* error) {
  *help = false;
  bool haveInput = false;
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
    if (name == QLatin1String("--status")) {
      o->mode = Mode::Status;
      continue;
    }
    if (name == QLatin1String("--check-mailbox")) {
      o->mode = Mode::CheckMailbox;
      continue;
    }
    if (name == QLatin1String("--ascii")) {
      o->ascii = true;
      continue;
    }
    if (name == QLatin1String("--no-configure")) {
      o->configure = false;
      continue;
    }
    if (!name.startsWith(QLatin1String("--")) || name == QLatin1String("-")) {
      if (haveInput) {
        *error = QStringLiteral("one input only: %1").arg(args[i]);
        return false;
      }
      o->input = args[i];
      haveInput = true;
      continue;
    }
    static const QStringList valued{"--host",     "--port",     "--kind",    "--label",
                                    "--position", "--attempts", "--timeout", "--connect-timeout"};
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
      if (!ReadInt(value, 1, 65535, &o->port)) {
        *error = QStringLiteral("not a port number: %1").arg(value);
        return false;
      }
    } else if (name == QLatin1String("--kind")) {
      if (value.compare(QLatin1String("iridium"), Qt::CaseInsensitive) == 0) {
        o->kind = QStringLiteral("Iridium");
      } else if (value.compare(QLatin1String("argos"), Qt::CaseInsensitive) == 0) {
        o->kind = QStringLiteral("ARGOS");
      } else {
        *error = QStringLiteral("unknown transmitter: %1 (iridium or argos)").arg(value);
        return false;
      }
    } else if (name == QLatin1String("--label")) {
      if (value.isEmpty() || value.size() > kMaxLabel || !PlainLine(value)) {
        *error = QStringLiteral("--label needs 1 to %1 printable ASCII characters: %2").arg(kMaxLabel).arg(value);
        return false;
      }
      o->label = value;
    } else if (name == QLatin1String("--position")) {
      if (value.isEmpty() || value.size() > kMaxPosition || !PlainLine(value)) {
        *error = QStringLiteral("--position needs 1 to %1 printable ASCII characters, such as \"45 00.000S\": %2")
                     .arg(kMaxPosition)
                     .arg(value);
        return false;
      }
      o->position = value;
    } else if (name == QLatin1String("--attempts")) {
      if (!ReadInt(value, 0, 1000, &o->attempts)) {
        *error = QStringLiteral("--attempts needs a number from 0 to 1000: %1").arg(value);
        return false;
      }
    } else {
      int s = 0;
      if (!ReadInt(value, 1, 86400, &s)) {
        *error = QStringLiteral("%1 needs whole seconds from 1 to 86400: %2").arg(name, value);
        return false;
      }
      if (name == QLatin1String("--timeout")) o->timeoutS = s;
      else o->connectTimeoutS = s;
    }
  }
  if (o->timeoutS == 0) o->timeoutS = o->kind == QLatin1String("ARGOS") ? kArgosTimeoutS : kIridiumTimeoutS;
  if (o->mode != Mode::Transmit && (haveInput || !o->label.isEmpty() || !o->position.isEmpty())) {
    *error = QStringLiteral("--status and --check-mailbox take no record (no input, --label or --position)");
    return false;
  }
  if (o->mode == Mode::CheckMailbox && o->kind != QLatin1String("Iridium")) {
    *error = QStringLiteral("--check-mailbox needs an Iridium modem");
    return false;
  }
  if (o->ascii && o->kind != QLatin1String("Iridium")) {
    *error = QStringLiteral("--ascii is for Iridium only");
    return false;
  }
  return true;
}

QString Usage() {
  return QStringLiteral(
      "Usage: uplink [options] [FILE | -]\n"
      "       uplink --status [--host HOST] [--port N]\n"
      "       uplink --check-mailbox [options]\n"
      "\n"
      "Sends one record ashore through the transmitter server corvane: sets up\n"
      "the transmitter (Configure), loads FILE (or standard input) as one record\n"
      "with a label and a position, starts the transmission and follows\n"
      "corvane's reports until the record is finished.\n"
      "\n"
      "  --status            print the configured transmitter and the queue\n"
      "  --check-mailbox     ask the gateway for a message waiting for the ship\n"
      "                      and print it (Iridium)\n"
      "\n"
      "Options:\n"
      "  --host HOST         corvane's address (default 127.0.0.1)\n"
      "  --port N            corvane's port (default 58296)\n"
      "  --kind KIND         iridium (default) or argos\n"
      "  --ascii             Iridium messages of 340 data bytes without header\n"
      "  --no-configure      use the transmitter corvane has set up already\n"
      "                      (it must be of the kind asked for)\n"
      "  --label TEXT        the record's name, at most 48 characters (default:\n"
      "                      the file's name, or \"stdin\")\n"
      "  --position TEXT     the record's position, at most 10 characters, such\n"
      "                      as \"45 00.000S\" (default: corvane's default position)\n"
      "  --attempts N        failed exchanges with the transmitter in a row before\n"
      "                      giving up (default 3; 0: never give up)\n"
      "  --timeout SEC       longest silence of corvane while waiting for an\n"
      "                      answer or the next report (default 120; ARGOS 300)\n"
      "  --connect-timeout SEC how long to keep trying to reach corvane (default 3)\n"
      "  --help              this text\n"
      "  --version           the suite's version\n"
      "\n"
      "A record holds at most 8101 bytes. corvane's reports are printed as they\n"
      "come. Giving up stops the transmission; the record stays in corvane's\n"
      "queue (\"CONT Clear\" empties it).\n"
      "\n"
      "Exit status: 0 the record went out (--status: answered; --check-mailbox:\n"
      "a message, printed alone on standard output); 1 a failure (the reason is\n"
      "printed on standard error); 2 a usage error or an unusable input;\n"
      "3 --check-mailbox found no message waiting; 130 interrupted (Ctrl-C).\n");
}

}  // namespace uplink
