#pragma once
// TxPort: what a transmitter session needs of its serial port, and no more.
//
// The sessions (SbdSession, WildcatLink) are given a port and only move
// bytes through it: the program gives them its CSerialComm, the replay
// tests a scripted stand-in that plays a recorded exchange back
// (tests/replayport.h). The caller's locking rules stay those of the port
// behind it: for the main port, "Access to COM" is held around every use.
#include <string>

class TxPort {
 public:
  // Largest single read, as the port driver's buffer allows.
  static constexpr int kMaxRead = 8000;

  virtual ~TxPort() = default;

  // Discards output not yet sent; input that has come stays.
  virtual bool Purge() = 0;
  // Reads at most `max` bytes without waiting; *count gets the number read
  // (0 when nothing came). False when the device failed.
  virtual bool Read(int max, char* buffer, int* count) = 0;
  // As Read, copying up to the first zero byte or byte of 128 or more, and
  // ending the copy with a zero byte (buffer: at least max + 1 bytes; max
  // is at most kMaxRead).
  void ReadText(int max, char* buffer);
  virtual bool Write(const char* bytes, int count) = 0;
  virtual bool IsOpen() const = 0;

  bool Write(const std::string& bytes) { return Write(bytes.data(), static_cast<int>(bytes.size())); }
};
