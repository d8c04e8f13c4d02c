// xbtdrop: runs one XBT drop through the recorder server sondrel and writes
// the profile to a CSV file. See --help.
#include <QCoreApplication>
#include <cstdio>

#include "options.h"
#include "platform/termsignal.h"
#include "session.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  xbtdrop::Options options;
  bool help = false;
  QString error;
  if (!xbtdrop::Parse(args, &options, &help, &error)) {
    std::fprintf(stderr, "xbtdrop: %s\n\n%s", qPrintable(error), qPrintable(xbtdrop::Usage()));
    return 2;
  }
  if (help) {
    std::fputs(qPrintable(xbtdrop::Usage()), stdout);
    return 0;
  }
  xbtdrop::Session session(options);
  // Ctrl-C gives the drop up: the recorder is told to abort, and what
  // arrived is written.
  plat::onTerminationSignal([&](int) { session.Interrupt(); });
  const int status = session.Run();
  plat::onTerminationSignal({});
  return status;
}
