#pragma once
// The recorder's port as grellin sees it: a serial port set up for the
// recorder (19200 bit/s, 8 data bits, no parity, 1 stop bit, no flow
// control, reads that never wait) and the presence probe "D\r".
#include <QString>

#include "platform/serialport.h"

namespace grellin {

constexpr const char* kPortDefinition = "19200,N,8,1";
constexpr const char* kProbe = "D\r";
constexpr const char* kPresentReply = "Device present";

// Opens the port by name and sets it up. False (and closed) on failure.
bool openRecorderPort(plat::SerialPort& port, const QString& name);
// Writes "D\r", waits 100 ms and looks for "Device present" (exact case).
// A failed write or read closes the port and reports absent.
bool probePresent(plat::SerialPort& port);
// Reads up to 100 bytes; true when they hold "Device present". False and
// the port closed when the read fails.
bool readPresentReply(plat::SerialPort& port);

}  // namespace grellin
