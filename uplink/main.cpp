// uplink: sends one record ashore through the transmitter server corvane
// and follows it until it has gone out; also corvane's status and the
// Iridium mailbox. See --help.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "platform/termsignal.h"
#include "platform/version.h"
#include "uplink/options.h"
#include "xbtclient/corvanejob.h"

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

// The label of a record not given one: the file's name in printable
// characters, or "stdin".
QString defaultLabel(const QString& input) {
  QString label = input.isEmpty() || input == QLatin1String("-") ? QStringLiteral("stdin")
                                                                  : QFileInfo(input).fileName().left(uplink::kMaxLabel);
  for (QChar& c : label)
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) c = QLatin1Char('_');
  return label;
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
  if (options.mode == uplink::Mode::Transmit && options.label.isEmpty()) options.label = defaultLabel(options.input);
  xbtclient::CorvaneJob job(options, std::move(data));
  // Progress lines: standard output, except in a mailbox check, whose
  // standard output is the message alone.
  FILE* progress = options.mode == uplink::Mode::CheckMailbox ? stderr : stdout;
  job.setProgress([progress](const QString& text) {
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), progress);
    std::fflush(progress);
  });
  plat::onTerminationSignal([&](int) { job.Interrupt(); });
  const int status = job.Run();
  plat::onTerminationSignal({});
  if (status != xbtclient::kJobDone) {
    std::fprintf(stderr, "uplink: %s\n", qPrintable(job.Failure()));
  } else if (options.mode == uplink::Mode::CheckMailbox) {
    const std::string line = job.Message() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  return status;
}
