// libFuzzer target: random bytes through the transmitter's pure layer: the
// command words and Load payload of a client body, the TxData parser and
// the cutting of what it takes into SBD messages and ARGOS messages (with the
// latitude of its position and the transmit duration), the status text, and the
// modem-reply readers over a bounded reply buffer fed in random pieces.
// Each must stay within its input and keep its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/core/argos.h"
#include "corvane/core/commandwords.h"
#include "corvane/core/modemreplies.h"
#include "corvane/core/sbd.h"
#include "corvane/core/statustext.h"
#include "corvane/core/txdata.h"

using namespace corvane;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      // A client's Load body.
      for (const auto& w : commandWords(text)) check(w.size() <= kMaxWord);
      contCommand(commandWords(text));
      rqstQueries(commandWords(text));
      const std::string_view payload = loadPayload(text);
      check(payload.size() <= text.size());
      TxData record;
      if (ParseTxData(payload, record) == 0) {
        check(record.data.size() <= TxData::kMaxData && record.label.size() <= TxData::kMaxLabel &&
              record.position.size() <= TxData::kMaxPosition);
        std::uint16_t sequence = data[0];
        const bool ascii = data[0] & 0x80;
        std::size_t total = 0;
        for (const auto& m : SplitSbd(record, sequence, ascii)) {
          check(!m.bytes.empty() && m.bytes.size() <= kMaxSbdMessage);
          total += m.bytes.size() - (ascii ? 0 : kSbdHeader);
        }
        check(total == record.data.size());
        // Its ARGOS messages: fixed sizes, the sequence advanced by 4, a
        // latitude within the poles (Load refuses others) and a duration of
        // at most three hours.
        std::uint8_t argosSequence = data[0];
        const bool software = data[0] & 0x40;
        const ArgosMessages argos = BuildArgosMessages(record, argosSequence, software);
        check(argosSequence == static_cast<std::uint8_t>(data[0] + 4));
        for (const auto& single : argos.singles) check(single.size() == (software ? kSingleFrame : 0));
        check(argos.block.size() == (software ? 0 : kBlockFrame));
        const auto latitude = positionLatitude(record.position);
        check(!latitude || (*latitude >= -90 && *latitude <= 90));
        const std::uint32_t ms = transmitDuration(latitude.value_or(kDefaultLatitude), (data[0] % 91 + 10) / 100.0, false);
        check(ms <= 10800000u);
        const StatusEntry entries[] = {{record.label, 1}, {record.position, 0}, {record.data, 0}};
        check(GetStatusText(entries).size() < kStatusBuffer);
      }
      break;
    }
    case 1: {
      // A modem's text replies, arriving in pieces of up to 50 bytes.
      ReplyBuffer buffer(ReplyBuffer::Keep::Newest, 64 + data[0]);
      for (std::size_t i = 0; i < text.size(); i += 1 + (i * 7 + data[0]) % 50) {
        buffer.append(text.substr(i, 1 + (i * 7 + data[0]) % 50));
        check(buffer.view().size() <= 64u + data[0]);
      }
      const std::string_view reply = buffer.view();
      statusNumber(reply, kSbdd2);
      finalResult(reply, kSbdd2);
      modelAnswered(reply);
      sbdwbReady(reply, sbdwbCommand(340));
      signalQuality(reply);
      sbdiFields(reply);
      check(sbdiReport(reply).size() <= reply.size() + 20);
      break;
    }
    case 2: {
      // A received message's bytes.
      ReplyBuffer buffer(ReplyBuffer::Keep::Oldest);
      buffer.append(text);
      check(buffer.view().size() <= ReplyBuffer::kCapacity);
      const MtMessage m = readMtMessage(buffer.view());
      check(m.data.size() <= kMaxMtMessage);
      check(m.state == MtMessage::State::Complete || m.state == MtMessage::State::BadChecksum || m.data.empty());
      break;
    }
  }
  return 0;
}
