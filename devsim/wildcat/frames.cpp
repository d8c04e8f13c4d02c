#include "wildcat/frames.h"

namespace devsim {

const QByteArray kWildcatStart = "5E2F9C07-A4B3-4D18-8E60-C91B3D7A250F";
const QByteArray kWildcatStop = "7C3E0B9D-2F61-4A07-9D3C-5B7E18F2C604";
const QByteArray kWildcatIdentify = "3B6D41F0-C258-4E9A-B713-0D2A6F9E84C1";

namespace {

constexpr char kMark = 0x2A;

WildcatItem frameItem(const QByteArray& frame) {
  WildcatItem item;
  item.type = WildcatItem::Type::Frame;
  item.bytes = frame;
  item.length = static_cast<unsigned char>(frame[2]);
  const QByteArray payload = frame.mid(3, item.length);
  unsigned sum = 0;
  for (const char c : payload) sum += static_cast<unsigned char>(c);
  item.checkOk = static_cast<unsigned char>(frame[3 + item.length]) == (sum & 0xFF);
  if (item.length % 32 == 0) {
    for (int off = 0; off < item.length; off += 32) {
      ArgosMessage m;
      m.payload = payload.mid(off, 32);
      m.sequence = static_cast<unsigned char>(m.payload[2]);
      const quint16 stored = static_cast<quint16>(static_cast<unsigned char>(m.payload[0]) |
                                                  (static_cast<unsigned char>(m.payload[1]) << 8));
      m.crcOk = stored == crc16CcittFalse(m.payload.mid(2));
      item.messages.push_back(m);
    }
  }
  return item;
}

}  // namespace

quint16 crc16CcittFalse(const QByteArray& bytes) {
  quint16 crc = 0xFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<quint16>(static_cast<unsigned char>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
  }
  return crc;
}

std::vector<WildcatItem> WildcatParser::feed(const QByteArray& bytes) {
  buffer_ += bytes;
  std::vector<WildcatItem> items;
  QByteArray noise;
  auto endNoise = [&] {
    if (noise.isEmpty()) return;
    items.push_back({WildcatItem::Type::Noise, noise, 0, false, {}});
    noise.clear();
  };
  while (!buffer_.isEmpty()) {
    if (buffer_[0] == kMark) {
      if (buffer_.size() < 3) break;
      if (buffer_[1] != 0) {
        noise += buffer_[0];
        buffer_.remove(0, 1);
        continue;
      }
      const int length = static_cast<unsigned char>(buffer_[2]);
      if (length == 0) {
        if (buffer_.size() < 4) break;
        endNoise();
        // The stop marker has four bytes; a three-byte one is followed
        // straight by whatever comes next.
        const bool full = buffer_[3] == 0;
        items.push_back({full ? WildcatItem::Type::StopMarker : WildcatItem::Type::ShortStopMarker,
                         buffer_.left(full ? 4 : 3), 0, full, {}});
        buffer_.remove(0, full ? 4 : 3);
        continue;
      }
      if (buffer_.size() < 4 + length) break;
      endNoise();
      items.push_back(frameItem(buffer_.left(4 + length)));
      buffer_.remove(0, 4 + length);
      continue;
    }
    bool matched = false, prefix = false;
    for (const auto& [command, type] : {std::pair{kWildcatStart, WildcatItem::Type::Start},
                                        std::pair{kWildcatStop, WildcatItem::Type::Stop},
                                        std::pair{kWildcatIdentify, WildcatItem::Type::Identify}}) {
      if (buffer_.startsWith(command)) {
        endNoise();
        items.push_back({type, command, 0, false, {}});
        buffer_.remove(0, command.size());
        matched = true;
        break;
      }
      if (command.startsWith(buffer_)) prefix = true;
    }
    if (matched) continue;
    if (prefix) break;  // may still become a command
    noise += buffer_[0];
    buffer_.remove(0, 1);
  }
  endNoise();
  return items;
}

std::vector<WildcatItem> WildcatParser::flush() {
  std::vector<WildcatItem> items;
  if (buffer_ == QByteArray("\x2A\x00\x00", 3))
    items.push_back({WildcatItem::Type::ShortStopMarker, buffer_, 0, false, {}});
  else if (!buffer_.isEmpty())
    items.push_back({WildcatItem::Type::Noise, buffer_, 0, false, {}});
  buffer_.clear();
  return items;
}

}  // namespace devsim
