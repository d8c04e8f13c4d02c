#include "hostfw/cmdline.h"

#include <QHostAddress>

namespace hostfw {
namespace {

// "--name VALUE" or "--name=VALUE": the value, with `i` moved past it. False
// when `a` is not this option; `missing` when the value is not there.
bool OptionValue(const QStringList& args, qsizetype& i, const QString& name, QString* value, bool* missing) {
  const QString& a = args[i];
  *missing = false;
  if (a.startsWith(name + QLatin1Char('='))) {
    *value = a.mid(name.size() + 1);
    return true;
  }
  if (a != name) return false;
  if (i + 1 < args.size()) {
    *value = args[++i];
  } else {
    *missing = true;
  }
  return true;
}

}  // namespace

bool ParseCommandLine(const QStringList& args, StartOptions* options, CommandLineAction* action, QString* error) {
  *action = CommandLineAction::Run;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    QString value;
    bool missing = false;
    if (a == QLatin1String("--headless")) {
      options->headless = true;
    } else if (a == QLatin1String("--verbose")) {
      options->verbose = true;
    } else if (a == QLatin1String("--log-data")) {
      options->logData = true;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      if (*action == CommandLineAction::Run) *action = CommandLineAction::Help;
    } else if (a == QLatin1String("--version") || a == QLatin1String("-V")) {
      if (*action == CommandLineAction::Run) *action = CommandLineAction::Version;
    } else if (OptionValue(args, i, QStringLiteral("--port"), &value, &missing)) {
      if (missing) {
        *error = QStringLiteral("--port needs a port number");
        return false;
      }
      bool ok = false;
      const int port = value.toInt(&ok);
      if (!ok || port < 0 || port > 65535) {
        *error = QStringLiteral("not a port number: %1").arg(value);
        return false;
      }
      options->port = port;
    } else if (OptionValue(args, i, QStringLiteral("--listen"), &value, &missing)) {
      if (missing) {
        *error = QStringLiteral("--listen needs an address");
        return false;
      }
      // A numeric IPv4 or IPv6 address of this machine; names are not looked
      // up, so what the server listens on never depends on a resolver.
      QHostAddress address;
      if (!address.setAddress(value)) {
        *error = QStringLiteral("not an IPv4 or IPv6 address: %1").arg(value);
        return false;
      }
      options->listenAddress = value;
    } else {
      *error = QStringLiteral("unknown argument: %1").arg(a);
      return false;
    }
  }
  return true;
}

QString Usage(const QString& program, const ProgramValues& values) {
  return QStringLiteral(
             "Usage: %1 [--headless] [--port N] [--listen ADDRESS] [--log-data] [--verbose]\n"
             "       %1 --version | --help\n"
             "\n"
             "%2 serves its clients on TCP port %3 and lives in the system tray.\n"
             "\n"
             "  --headless        no window and no tray icon; every activity-log line goes\n"
             "                    to standard output with a UTC time stamp and a level\n"
             "                    (the journal's priority instead under systemd), SIGUSR1\n"
             "                    writes the console's values to the log; also the mode\n"
             "                    when there is no display or the display does not answer\n"
             "  --port N          serve on port N instead of %3 (0: a free port)\n"
             "  --listen ADDRESS  accept clients on this IPv4 or IPv6 address of the\n"
             "                    machine only (default: every address)\n"
             "  --log-data        headless: also write the DATA lines of a drop\n"
             "  --verbose         write the binding errors of the socket server library\n"
             "                    to standard error\n"
             "  -V, --version     print the suite's version and end\n"
             "  -h, --help        this text\n"
             "\n"
             "SIGTERM and SIGINT end the program as the tray menu's Exit does. A headless\n"
             "start that cannot serve (the port taken, the lock file not made) says why on\n"
             "standard error and ends with code 1.\n")
      .arg(program, values.appTitle)
      .arg(values.port);
}

}  // namespace hostfw
