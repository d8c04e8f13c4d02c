// devsim: simulated instruments for the suite, one device per process.
//
//   devsim recorder [--model pelio|bandu] [--network] [options]
//   devsim iridium [options]
//   devsim wildcat [options]
//
// The device appears as a pseudo-terminal registered in the serial device
// map (the network recorder as a TCP listener on loopback), prints one start
// line saying where it is, and runs until SIGTERM, SIGINT or the control
// command "quit", removing what it registered. devsim/README.md describes
// every device, option and control command.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <memory>

#include "core/control.h"
#include "core/ptyendpoint.h"
#include "core/tcpendpoint.h"
#include "core/transcript.h"
#include "iridium/modem.h"
#include "platform/termsignal.h"
#include "platform/timing.h"
#include "platform/version.h"
#include "recorder/recorder.h"
#include "wildcat/wildcat.h"

using namespace devsim;

namespace {

constexpr quint16 kNetworkRecorderPort = 58297;

const char* kUsage =
    "Usage: devsim <device> [options]\n"
    "       devsim --version\n"
    "\n"
    "Simulated instruments for the suite, one device per process:\n"
    "  recorder   XBT recorder, Pelio or Bandu, on a USB serial port or (Bandu) the network\n"
    "  iridium    Iridium 9600-family SBD modem with a gateway folder behind it\n"
    "  wildcat    ARGOS WildCat PTT\n"
    "\n"
    "devsim <device> --help lists the device's options and control commands.\n";

void hangUp(int) { ::kill(::getpid(), SIGTERM); }

// A simulator never outlives what it was started for: a hang-up, or the end
// of the parent process (a test that crashed, a script that was killed),
// stops it like SIGTERM, so its map entry goes with it. Output to a reader
// that went away is simply lost.
void followParent(bool outliveParent) {
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = hangUp;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGHUP, &sa, nullptr);
  if (outliveParent) return;
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::kill(::getpid(), SIGTERM);  // it ended before we asked
}

int fail(const QString& text, int code) {
  std::fprintf(stderr, "devsim: %s\n", qPrintable(text));
  return code;
}

// The value of an option given before the parser knows every option.
QString earlyValue(const QStringList& args, const QString& name, bool* present = nullptr) {
  if (present) *present = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == "--" + name) {
      if (present) *present = true;
      return i + 1 < args.size() ? args[i + 1] : QString();
    }
    if (args[i].startsWith("--" + name + "=")) {
      if (present) *present = true;
      return args[i].mid(name.size() + 3);
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("devsim");
  QStringList args = QCoreApplication::arguments();
  if (args.size() == 2 && args[1] == "--version") {
    std::printf("%s\n", qPrintable(plat::VersionLine(QStringLiteral("devsim"))));
    return 0;
  }
  if (args.size() < 2 || args[1] == "--help" || args[1] == "-h") {
    std::fputs(kUsage, args.size() < 2 ? stderr : stdout);
    return args.size() < 2 ? 2 : 0;
  }
  const QString kind = args.takeAt(1);
  if (kind != "recorder" && kind != "iridium" && kind != "wildcat")
    return fail(QString("unknown device \"%1\"\n%2").arg(kind, kUsage), 2);

  const bool helpAsked = args.contains("--help") || args.contains("-h") || args.contains("--help-all");
  bool network = false;
  QString model = earlyValue(args, "model").toLower();
  earlyValue(args, "network", &network);
  if (kind == "recorder") {
    if (model.isEmpty()) model = helpAsked ? "bandu" : "pelio";  // the help shows the Bandu's knobs too
    if (model != "pelio" && model != "bandu") return fail("--model takes pelio or bandu", 2);
    if (network && model != "bandu") return fail("only the Bandu recorder is on the network", 2);
  }

  std::unique_ptr<Device> device;
  if (kind == "recorder")
    device = std::make_unique<Recorder>(model == "bandu" ? Recorder::Model::Bandu : Recorder::Model::Pelio, network);
  else if (kind == "iridium")
    device = std::make_unique<Modem>();
  else
    device = std::make_unique<Wildcat>();

  QCommandLineParser parser;
  QStringList actions;
  for (const auto& a : device->commands().actions())
    actions << QString("  %1%2\n      %3").arg(a.name, a.args.isEmpty() ? QString() : " " + a.args, a.help);
  parser.setApplicationDescription(
      QString("Simulated %1. Every option marked (knob) is also a control command while it runs: "
              "\"NAME VALUE\" sets it, \"NAME\" shows it. Control commands are lines on standard input "
              "or on the --control socket; each is answered by its output, then \"ok\" or \"error ...\". "
              "Values in brackets are the defaults%3.\n"
              "Control-only commands:\n%2")
          .arg(kind, actions.join('\n'),
               kind == "recorder" && earlyValue(args, "model").isEmpty()
                   ? " of a Bandu on USB, which has every knob of the Pelio and more (--model pelio --help shows "
                     "the Pelio's)"
                   : QString()));
  parser.addHelpOption();
  parser.addOption({"port", "Port name to register (default: the first free COM<n>).", "COMn"});
  parser.addOption({"value-name", "Value name in the serial device map (default: the first free).", "NAME"});
  parser.addOption({"transcript", "Write every byte received and sent to FILE.", "FILE"});
  parser.addOption({"control", "Also take control commands on this local socket.", "PATH"});
  parser.addOption({"no-stdin", "Do not read control commands from standard input."});
  parser.addOption({"outlive-parent", "Keep running when the process that started devsim ends."});
  parser.addOption({"time-scale", "Time scale of every delay (default: OXAR_TIME_SCALE or 1).", "X"});
  if (kind == "recorder") {
    parser.addOption({"model", "Recorder model (default pelio).", "pelio|bandu"});
    parser.addOption({"network", "A Bandu on the network: a TCP listener on 127.0.0.1 instead of a serial port."});
    parser.addOption({"tcp-port", QString("TCP port of the network recorder (default %1; 0 any free).")
                                      .arg(kNetworkRecorderPort),
                      "N"});
    parser.addOption({"drop-log", "Append every drop's samples (time, depth, value, raw line) to FILE.", "FILE"});
  } else if (kind == "iridium") {
    parser.addOption({"gateway", "Gateway folder (default: a new folder in the temporary folder).", "DIR"});
  } else {
    parser.addOption({"frames", "Append every command, frame and slot to FILE.", "FILE"});
  }
  for (const auto& k : device->commands().knobs())
    parser.addOption({k.name, QString("(knob) %1 [%2]").arg(k.help, k.get()), k.valueName});
  if (helpAsked) {
    QString help = parser.helpText();
    help.replace(0, help.indexOf('\n'), QString("Usage: devsim %1 [options]").arg(kind));
    std::fputs(qPrintable(help), stdout);
    return 0;
  }
  if (!parser.parse(args)) return fail(parser.errorText() + " (see --help)", 2);
  if (!parser.positionalArguments().isEmpty())
    return fail(QString("unexpected argument \"%1\" (see --help)").arg(parser.positionalArguments().first()), 2);

  if (parser.isSet("time-scale")) {
    bool ok = false;
    const double scale = parser.value("time-scale").toDouble(&ok);
    if (!ok || scale <= 0) return fail("--time-scale takes a positive number", 2);
    plat::setTimeScale(scale);
  }
  for (const auto& k : device->commands().knobs()) {
    for (const QString& value : parser.values(k.name)) {
      const QString error = k.set(value);
      if (!error.isEmpty()) return fail(error, 2);
    }
  }

  QString extra;
  QString error;
  if (auto* recorder = dynamic_cast<Recorder*>(device.get())) {
    if (parser.isSet("drop-log")) recorder->setDropLog(parser.value("drop-log"));
  } else if (auto* modem = dynamic_cast<Modem*>(device.get())) {
    const QString folder = parser.isSet("gateway")
                               ? parser.value("gateway")
                               : QDir::temp().filePath(QString("devsim-iridium-%1").arg(getpid()));
    if (!modem->openGateway(folder, &error)) return fail(error, 1);
    extra += " gateway=" + modem->gatewayFolder();
  } else if (auto* wildcat = dynamic_cast<Wildcat*>(device.get())) {
    if (parser.isSet("frames") && !wildcat->setRecord(parser.value("frames"), &error)) return fail(error, 1);
  }

  Transcript transcript;
  if (parser.isSet("transcript") && !transcript.open(parser.value("transcript"), &error)) return fail(error, 1);

  Endpoint* endpoint = nullptr;
  if (network) {
    bool ok = true;
    const int port = parser.isSet("tcp-port") ? parser.value("tcp-port").toInt(&ok) : kNetworkRecorderPort;
    if (!ok || port < 0 || port > 65535) return fail("--tcp-port takes a port number", 2);
    endpoint = new TcpEndpoint(static_cast<quint16>(port), device.get());
  } else {
    PtySettings s;
    s.portName = parser.value("port").toUpper();
    s.valueName = parser.value("value-name");
    s.usb = kind == "recorder";
    s.firstPort = kind == "recorder" ? 33 : 1;
    s.baud = kind == "wildcat" ? 4800 : 19200;
    endpoint = new PtyEndpoint(s, device.get());
  }
  device->attach(endpoint, &transcript);

  ControlChannel control([&](const QString& line, QStringList* out) { return device->control(line, out); });
  if (parser.isSet("control") && !control.listenSocket(parser.value("control"), &error)) return fail(error, 1);
  if (!parser.isSet("no-stdin")) control.listenStdin();

  // Whatever ends the run, the registration goes with it. A signal that
  // arrives during the start is served once the event loop runs.
  auto stop = [&] {
    endpoint->unplug();
    QCoreApplication::quit();
  };
  plat::onTerminationSignal([&](int) { stop(); });
  followParent(parser.isSet("outlive-parent"));
  device->setQuitHandler(stop);

  if (!endpoint->start(&error)) return fail(error, 1);

  if (!control.socketPath().isEmpty()) extra += " control=" + control.socketPath();
  const QString where = endpoint->where();
  transcript.note(QString("%1 ready %2").arg(kind, where));
  printLine(QString("devsim %1 ready %2%3").arg(kind, where, extra));
  const int code = app.exec();
  endpoint->unplug();
  return code;
}
