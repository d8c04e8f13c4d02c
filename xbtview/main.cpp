// xbtview: the live profile viewer. Watches sondrel's drops as they come
// in, whichever client runs them, and opens saved profiles.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "platform/display.h"
#include "xbtview/viewerwindow.h"

namespace {

constexpr const char* kUsage =
    "Usage: xbtview [--host HOST] [--port N] [--keep N] [PROFILE...]\n"
    "\n"
    "Plots the XBT drops that sondrel runs, as their data lines arrive:\n"
    "temperature (or sound speed) across, depth downwards, the newest depth\n"
    "and value in the status line, the last drops kept fainter. It only\n"
    "watches: it sends sondrel the read-only requests \"Request data\",\n"
    "\"Configuration query\" and \"Request coefficients\", never a step of a\n"
    "drop, so any other client may run the drop. It reconnects by itself\n"
    "when sondrel restarts. PROFILE: saved profiles (CSV or netCDF of\n"
    "xbtdrop) to show beside the drops. Needs a display.\n"
    "\n"
    "  --host HOST  sondrel's host (default 127.0.0.1)\n"
    "  --port N     sondrel's port (default 58295)\n"
    "  --keep N     earlier drops kept on the plot (default 5)\n"
    "  --help       this text\n"
    "  --version    the suite's version\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int end = plat::startWindowProgram(argc, argv, "xbtview", kUsage); end >= 0) return end;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("xbtview"));
  QCommandLineParser parser;
  const QCommandLineOption host(QStringLiteral("host"), QString(), QStringLiteral("HOST"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"), QStringLiteral("58295"));
  const QCommandLineOption keep(QStringLiteral("keep"), QString(), QStringLiteral("N"), QStringLiteral("5"));
  parser.addOptions({host, port, keep});
  if (!parser.parse(QApplication::arguments())) {
    std::fprintf(stderr, "xbtview: %s\n%s", qPrintable(parser.errorText()), kUsage);
    return 2;
  }
  bool portOk = false, keepOk = false;
  const int portNumber = parser.value(port).toInt(&portOk);
  const int kept = parser.value(keep).toInt(&keepOk);
  if (!portOk || portNumber < 1 || portNumber > 65535 || !keepOk || kept < 0 || kept > 50) {
    std::fprintf(stderr, "xbtview: --port takes 1 to 65535 and --keep 0 to 50\n");
    return 2;
  }
  xbtview::ViewerWindow window(parser.value(host), static_cast<quint16>(portNumber), kept);
  for (const QString& path : parser.positionalArguments()) {
    QString error;
    if (!window.openProfile(path, &error)) {
      std::fprintf(stderr, "xbtview: %s\n", qPrintable(error));
      return 1;
    }
  }
  window.show();
  window.start();
  return QApplication::exec();
}
