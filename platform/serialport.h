#pragma once
// A serial port opened by its port name ("COM5") through the serial device map.
//
// Open is exclusive: a second open of the same device fails, in this process
// or another. Reads never block (they return whatever has arrived, possibly
// nothing); writes block for at most 1000 ms plus 100 ms per byte (real time).
// Works on real serial devices and on pseudo-terminals.
#include <QString>

#include "platform/platform_export.h"

namespace plat {

class PLATFORM_API SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the port for exclusive reading and writing. False when the name is
  // not in the map, the device cannot be opened or is in use.
  bool open(const QString& portName);
  bool isOpen() const { return fd_ >= 0; }
  // n of the open port "COM<n>", -1 when closed.
  int portNumber() const { return portNumber_; }
  QString portName() const { return portName_; }

  // Applies a definition "<speed>,<parity>,<data bits>,<stop bits>" such as
  // "19200,N,8,1", raw mode, every kind of flow control off.
  bool configure(const QString& definition);
  bool configure(int baud);
  // Discards output not yet sent. Input already received stays.
  bool purgeOutput();

  // Reads at most `max` bytes without waiting: the count (0 when nothing has
  // arrived), -1 when the device failed (gone, hung up).
  int read(char* buffer, int max);
  // Writes all `count` bytes within the write bound. False on failure or time-out.
  bool write(const char* data, int count);
  // Closes the port; false when it was not open.
  bool close();

  QString lastError() const { return error_; }

 private:
  int fd_ = -1;
  int portNumber_ = -1;
  QString portName_;
  QString error_;
};

}  // namespace plat
