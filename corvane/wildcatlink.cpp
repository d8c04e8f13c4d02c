#include "corvane/wildcatlink.h"

#include <cstring>
#include <utility>

#include "corvane/txport.h"

WildcatLink::WildcatLink(TxPort& port, Report info, Report log)
    : m_port(port), m_info(std::move(info)), m_log(std::move(log)) {}

void WildcatLink::reset() {
  m_nState = kIdle;
  m_bActivity = true;
}

void WildcatLink::begin(corvane::ArgosMessages messages) {
  m_Argos = std::move(messages);
  m_nMessageIndex = 1;
  m_nState = kStartPending;
}

WildcatLink::Heard WildcatLink::poll(bool timed) {
  Heard heard;
  char text[kPollReadBytes + 1];
  m_port.ReadText(kPollReadBytes, text);
  heard.now = std::strstr(text, corvane::kWildcatNow.data()) != nullptr;
  if (!heard.now) return heard;
  // Heard again after a silence while a record is timed: hand over again.
  if (timed && !m_bActivity) m_nState = kStartPending;
  // The end of a transmission: the stop marker, the stop command, no more
  // polling.
  const auto closeTransmission = [&] {
    m_port.Write(corvane::kWildcatStopMarker.data(), static_cast<int>(corvane::kWildcatStopMarker.size()));
    m_port.Write(std::string(corvane::kWildcatStop));
    heard.closed = true;
    m_nState = kIdle;
  };
  if (m_bSwManaged) {
    switch (m_nState) {
      case kStartPending:
        m_port.Write(m_Argos.singles[0]);
        m_nMessageIndex = 2;
        m_info("Transmitter action TX_START and sent: WCmsg1_4x32");
        m_nState = kCycling;
        break;
      case kCycling:
        m_port.Write(m_Argos.singles[static_cast<std::size_t>(m_nMessageIndex - 1)]);
        m_info(corvane::wildcatMessageInfo(m_nMessageIndex));
        m_nMessageIndex = m_nMessageIndex % 4 + 1;
        break;
      case kStopPending: {
        closeTransmission();
        const std::string text = "Transmitter action TX_STOP: WCmsgx_4x32";
        // Written to the activity log before the clients hear of it, so
        // that a client told of the stop finds it in the log.
        m_log(text);
        m_info(text);
        break;
      }
      case kIdle:
        break;
      default:
        m_nState = kIdle;
        break;
    }
  } else {
    switch (m_nState) {
      case kStartPending:
        if (!m_Argos.block.empty()) m_port.Write(m_Argos.block);
        m_nState = kIdle;
        break;
      case kStopPending:
        closeTransmission();
        break;
      case kIdle:
        break;
      default:
        m_nState = kIdle;
        break;
    }
  }
  if (!m_bActivity) {
    heard.resumed = true;
    m_bActivity = true;
  }
  return heard;
}
