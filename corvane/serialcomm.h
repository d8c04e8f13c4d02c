#pragma once
// CSerialComm: one serial port of the transmitter (the main port, or a
// candidate of port discovery), and the listing of the machine's ports.
//
// The transmitter's sessions see it as a TxPort (txport.h). Sits on the
// platform's serial port: open by port name ("COM3", through
// the serial device map), exclusive, reads that never wait, writes bounded
// by 1000 ms plus 100 ms per byte, every kind of flow control off.
//
// Threads: a port object has no lock of its own. Every use of the main port
// and of the candidates happens under the named mutex "Access to COM"
// (held by the transmitter on the host's main thread, or by the transmitter
// thread for a session); only IsOpen() and PortNumber() may be read without
// it, from any thread.
#include <atomic>
#include <string>
#include <vector>

#include "corvane/txport.h"
#include "platform/serialport.h"

class CSerialComm : public TxPort {
 public:
  // The port list holds at most this many names of at most 9 characters.
  static constexpr int kMaxPorts = 256;
  static constexpr int kMaxPortName = 9;

  CSerialComm() = default;
  CSerialComm(const CSerialComm&) = delete;
  CSerialComm& operator=(const CSerialComm&) = delete;

  // Opens the port for exclusive reading and writing; true on success. The
  // port number becomes the n of "COM<n>".
  bool Open(const std::string& portName);
  // Applies "<speed>,N,8,1" with flow control off; true on success, and the
  // speed becomes the baud field.
  bool Configure(const std::string& definition);
  // Discards output not yet sent; input that has come stays.
  bool Purge() override;
  // Reads at most min(max, kMaxRead) bytes without waiting; *count gets the
  // number read (0 when nothing came). False when the device failed.
  bool Read(int max, char* buffer, int* count) override;
  bool Write(const char* bytes, int count) override;
  bool WriteString(const char* text);
  bool Write(const std::string& bytes) { return Write(bytes.data(), static_cast<int>(bytes.size())); }
  // False when there was nothing to close.
  bool Close();

  bool IsOpen() const override { return m_nPortNumber.load() >= 0; }
  // n of the open port, -1 when closed.
  int PortNumber() const { return m_nPortNumber.load(); }
  int Baud() const { return m_nBaud; }

  // Entries of the machine's serial device map, or -1 when it cannot be read.
  static int GetPortCount();
  // At most `count` entries of the map, in its order; the port names that
  // begin with "COM" (upper case) are kept, and `count` becomes their number.
  static void ListPorts(int& count, std::vector<std::string>& names);

 private:
  plat::SerialPort m_port;
  std::atomic<int> m_nPortNumber{-1};
  int m_nBaud = 9600;
};
