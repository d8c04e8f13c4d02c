// xbtdrop: runs one XBT drop through the recorder server sondrel and writes
// the profile (CSV, netCDF or both); recovers the last drop sondrel holds;
// ends a drop left running. See --help.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "options.h"
#include "platform/settings.h"
#include "platform/termsignal.h"
#include "platform/version.h"
#include "sender.h"
#include "session.h"

namespace {

// The outbox: --outbox, or "outbox" in the folder the profiles go to.
QString outboxFolder(const xbtdrop::Options& o, const QString& profile) {
  if (!o.outbox.isEmpty()) return o.outbox;
  QString folder = QDir::currentPath();
  if (!profile.isEmpty()) folder = QFileInfo(profile).absolutePath();
  else if (!o.output.isEmpty()) folder = QFileInfo(o.output).isDir() ? o.output : QFileInfo(o.output).absolutePath();
  return QDir(folder).filePath(QStringLiteral("outbox"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("xbtdrop"));
  QCoreApplication::setApplicationVersion(plat::SuiteVersion());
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
  if (options.version) {
    std::printf("%s\n", qPrintable(plat::VersionLine(QStringLiteral("xbtdrop"))));
    return 0;
  }
  if (!options.coefficientsNote.isEmpty()) std::printf("Note: %s\n", qPrintable(options.coefficientsNote));
  // The ship and the cruise stay from one drop to the next.
  const plat::AppProfile settings(QStringLiteral("xbtdrop"));
  if (options.shipGiven) settings.writeString(QStringLiteral("Profile"), QStringLiteral("Ship"), options.ship);
  else options.ship = settings.getString(QStringLiteral("Profile"), QStringLiteral("Ship"));
  if (options.cruiseGiven) settings.writeString(QStringLiteral("Profile"), QStringLiteral("Cruise"), options.cruise);
  else options.cruise = settings.getString(QStringLiteral("Profile"), QStringLiteral("Cruise"));

  if (options.sendOutbox) {
    xbtdrop::Sender sender(options, outboxFolder(options, {}));
    plat::onTerminationSignal([&](int) { sender.Interrupt(); });
    const int status = sender.SendOutbox();
    plat::onTerminationSignal({});
    return status;
  }

  xbtdrop::Session session(options);
  // Ctrl-C gives the drop up: the recorder is told to abort, and what
  // arrived is written, marked partial.
  plat::onTerminationSignal([&](int) { session.Interrupt(); });
  const int status = session.Run();
  plat::onTerminationSignal({});
  if (status != 0 || options.send.isEmpty() || options.mode != xbtdrop::Mode::Drop) return status;

  // The report is made from the profile in memory; the file saved (the CSV
  // when there is one) names it.
  const QStringList& written = session.Written();
  QString profile = written.isEmpty() ? QString() : written.first();
  for (const QString& path : written)
    if (path.endsWith(QLatin1String(".csv"))) profile = path;
  xbtdrop::Sender sender(options, outboxFolder(options, profile));
  // Ctrl-C now leaves the report in the outbox.
  plat::onTerminationSignal([&](int) { sender.Interrupt(); });
  const int sent = sender.SendProfile(session.Meta(), session.Data(), profile);
  plat::onTerminationSignal({});
  return sent;
}
