#include "grellin/port.h"

#include <cstring>
#include <string_view>

#include "platform/timing.h"

namespace grellin {

bool openRecorderPort(plat::SerialPort& port, const QString& name) {
  if (!port.open(name)) return false;
  if (!port.configure(QString::fromLatin1(kPortDefinition)) || !port.purgeOutput()) {
    port.close();
    return false;
  }
  return true;
}

bool readPresentReply(plat::SerialPort& port) {
  char reply[101];
  const int n = port.read(reply, 100);
  if (n < 0) {
    port.close();
    return false;
  }
  return std::string_view(reply, static_cast<std::size_t>(n)).find(kPresentReply) != std::string_view::npos;
}

bool probePresent(plat::SerialPort& port) {
  if (!port.write(kProbe, static_cast<int>(std::strlen(kProbe)))) {
    port.close();
    return false;
  }
  plat::waitMs(100);
  return readPresentReply(port);
}

}  // namespace grellin
