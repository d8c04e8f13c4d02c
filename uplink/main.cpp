// uplink: sends one record ashore through the transmitter server corvane
// and follows it until it has gone out; also corvane's status and the
// Iridium mailbox. See --help.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "platform/termsignal.h"
#include "platform/version.h"
#include "uplink/options.h"
#include "uplink/session.h"

namespace {

// The record: the file, or standard input. False with the reason.
bool readRecord(const QString& input, std::string* data, QString* error) {
  QFile file;
  const bool stdinput = input.isEmpty() || input == QLatin1String("-");
  if (stdinput ? !file.open(stdin, QIODevice::ReadOnly) : (file.setFileName(input), !file.open(QIODevice::ReadOnly))) {
    *error = QStringLiteral("cannot read %1: %2").arg(stdinput ? QStringLiteral("standard input") : input, file.errorString());
    return false;
  }
  const QByteArray bytes = file.read(uplink::kMaxRecordBytes + 1);
  if (bytes.size() > uplink::kMaxRecordBytes) {
    *error = QStringLiteral("the record is longer than the %1 bytes corvane keeps").arg(uplink::kMaxRecordBytes);
    return false;
  }
  if (bytes.contains('\0')) {
    *error = QStringLiteral("the record holds a zero byte, which the server's messages cannot carry");
    return false;
  }
  data->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  if (args.contains(QStringLiteral("--version"))) {
    std::printf("%s\n", qPrintable(plat::VersionLine(QStringLiteral("uplink"))));
    return 0;
  }
  uplink::Options options;
  bool help = false;
  QString error;
  if (!uplink::Parse(args, &options, &help, &error)) {
    std::fprintf(stderr, "uplink: %s\n\n%s", qPrintable(error), qPrintable(uplink::Usage()));
    return 2;
  }
  if (help) {
    std::fputs(qPrintable(uplink::Usage()), stdout);
    return 0;
  }
  std::string data;
  if (options.mode == uplink::Mode::Transmit && !readRecord(options.input, &data, &error)) {
    std::fprintf(stderr, "uplink: %s\n", qPrintable(error));
    return 2;
  }
  uplink::Session session(options, std::move(data));
  plat::onTerminationSignal([&](int) { session.Interrupt(); });
  const int status = session.Run();
  plat::onTerminationSignal({});
  return status;
}
