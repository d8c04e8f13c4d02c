// xbtdrop: runs one XBT drop through the recorder server sondrel and writes
// the profile (CSV, netCDF or both); recovers the last drop sondrel holds;
// ends a drop left running. See --help.
#include <QCoreApplication>
#include <cstdio>

#include "options.h"
#include "platform/settings.h"
#include "platform/termsignal.h"
#include "session.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("xbtdrop"));
  QCoreApplication::setApplicationVersion(QStringLiteral(OXAR_VERSION));
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  xbtdrop::Options options;
  bool help = false;
  QString error;
  if (!xbtdrop::Parse(args, &options, &help, &error) || (!help && !xbtdrop::ApplyProbeDefaults(&options, &error))) {
    std::fprintf(stderr, "xbtdrop: %s\n\n%s", qPrintable(error), qPrintable(xbtdrop::Usage()));
    return 2;
  }
  if (help) {
    std::fputs(qPrintable(xbtdrop::Usage()), stdout);
    return 0;
  }
  if (!options.coefficientsNote.isEmpty()) std::printf("Note: %s\n", qPrintable(options.coefficientsNote));
  // The ship and the cruise stay from one drop to the next.
  const plat::AppProfile settings(QStringLiteral("xbtdrop"));
  if (options.shipGiven) settings.writeString(QStringLiteral("Profile"), QStringLiteral("Ship"), options.ship);
  else options.ship = settings.getString(QStringLiteral("Profile"), QStringLiteral("Ship"));
  if (options.cruiseGiven) settings.writeString(QStringLiteral("Profile"), QStringLiteral("Cruise"), options.cruise);
  else options.cruise = settings.getString(QStringLiteral("Profile"), QStringLiteral("Cruise"));

  xbtdrop::Session session(options);
  // Ctrl-C gives the drop up: the recorder is told to abort, and what
  // arrived is written, marked partial.
  plat::onTerminationSignal([&](int) { session.Interrupt(); });
  const int status = session.Run();
  plat::onTerminationSignal({});
  return status;
}
