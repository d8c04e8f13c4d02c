#pragma once
// What the WildCat reads from its serial line: its three commands (36-character
// texts without terminator) and message frames
//     0x2A 0x00 P <P payload bytes> <check byte: sum of the payload mod 256>
// whose payloads are 32-byte ARGOS messages, each beginning with the
// CRC-16/CCITT-FALSE of its bytes 2 to 31 (low byte first) and a sequence
// number. Everything else is noise.
#include <QByteArray>
#include <vector>

namespace devsim {

extern const QByteArray kWildcatStart;
extern const QByteArray kWildcatStop;
extern const QByteArray kWildcatIdentify;

quint16 crc16CcittFalse(const QByteArray& bytes);

struct ArgosMessage {
  int sequence = 0;
  bool crcOk = false;
  QByteArray payload;  // all 32 bytes
};

struct WildcatItem {
  enum class Type { Start, Stop, Identify, Frame, StopMarker, ShortStopMarker, Noise };
  Type type = Type::Noise;
  QByteArray bytes;  // as received
  // Frames only.
  int length = 0;
  bool checkOk = false;
  std::vector<ArgosMessage> messages;
};

class WildcatParser {
 public:
  // Adds bytes and returns every item now complete, in order.
  std::vector<WildcatItem> feed(const QByteArray& bytes);
  // Something incomplete is waiting for more bytes.
  bool waiting() const { return !buffer_.isEmpty(); }
  // Gives up on the incomplete rest (nothing more came in time).
  std::vector<WildcatItem> flush();

 private:
  QByteArray buffer_;
};

}  // namespace devsim
