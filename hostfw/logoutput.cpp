#include "hostfw/logoutput.h"

#include <sys/stat.h>

namespace hostfw {

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return "error";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Info:
      return "info";
    case LogLevel::Debug:
      return "debug";
  }
  return "info";
}

bool IsJournalStream(int fd) {
  const QByteArray stream = qgetenv("JOURNAL_STREAM");
  const qsizetype colon = stream.indexOf(':');
  if (colon <= 0) return false;
  bool okDevice = false, okInode = false;
  const qulonglong device = stream.left(colon).toULongLong(&okDevice);
  const qulonglong inode = stream.mid(colon + 1).toULongLong(&okInode);
  struct stat st{};
  return okDevice && okInode && ::fstat(fd, &st) == 0 && static_cast<qulonglong>(st.st_dev) == device &&
         static_cast<qulonglong>(st.st_ino) == inode;
}

QByteArray OutputLine(LogLevel level, const QByteArray& text, bool journal, const QDateTime& at) {
  if (journal) {
    static constexpr char kPriority[] = {'3', '4', '6', '7'};  // sd-daemon's prefixes, in LogLevel's order
    QByteArray line("<");
    line += kPriority[static_cast<int>(level)];
    line += '>';
    return line + text + '\n';
  }
  return at.toUTC().toString(Qt::ISODateWithMs).toLatin1() + ' ' + LevelName(level) + ": " + text + '\n';
}

}  // namespace hostfw
