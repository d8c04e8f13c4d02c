#include "corvane/instrument.h"

#include <algorithm>
#include <cstdio>

#include "corvane/core/commandwords.h"
#include "corvane/corvanedoc.h"
#include "platform/settings.h"
#include "xbtclient/wiretexts.h"

using corvane::Command;

CInstrument::CInstrument() {
  const QString key = settingsKey();
  std::uint32_t baud = 0;
  if (plat::Registry::readDword(key, QStringLiteral("baud"), &baud)) {
    m_nBaud = static_cast<int>(baud);
  } else {
    m_nBaud = 4800;
    plat::Registry::writeDword(key, QStringLiteral("baud"), 4800);
  }
  QString comport;
  if (!plat::Registry::readString(key, QStringLiteral("comport"), &comport)) {
    comport = QStringLiteral("COM1");
    plat::Registry::writeString(key, QStringLiteral("comport"), comport);
  }
  // Read as "COM%d" from a 50-byte buffer.
  int n = 0;
  if (std::sscanf(comport.left(49).toStdString().c_str(), "COM%d", &n) == 1) m_nComPort = n;
}

void CInstrument::NewDocument() {
  m_strKind = wire::kNoTransmitter;
  m_bAsciiSbd.store(0);
  ApplySettings();
}

void CInstrument::reply(int clientId, const char* head, const char* text) { m_pDoc->SendToClient(clientId, head, text); }

void CInstrument::OnClientMessage(int clientId, int bodyLength, char* head, char* body) {
  const std::string_view bodyView(body, static_cast<std::size_t>(std::max(bodyLength, 0)));
  const auto words = corvane::commandWords(bodyView);
  if (corvane::equalsNoCase(head, wire::kCont)) {
    switch (corvane::contCommand(words)) {
      case Command::HardwareQuery:
        reply(clientId, wire::kCont, "Not yet implemented");
        break;
      case Command::Configure:
        OnConfigure(clientId, words[1], words[2]);
        break;
      case Command::Load:
        OnLoad(clientId, bodyView);
        break;
      case Command::TransmitCurrent:
        OnTransmit(clientId, false);
        break;
      case Command::TransmitNext:
        OnTransmit(clientId, true);
        break;
      case Command::Stop:
        OnStop(clientId);
        break;
      case Command::Clear:
        reply(clientId, wire::kCont, ClearQueue() == 0 ? "Cleared" : "Failed to clear queue");
        break;
      case Command::Abort:
        ResetHardware();
        m_pDoc->m_nOwnerClient = 0;
        m_strKind = wire::kNoTransmitter;
        reply(clientId, wire::kCont, wire::kSystemReset);
        break;
      case Command::Shutdown:
        ResetHardware();
        reply(clientId, wire::kCont, wire::kAboutToShutdown);
        m_pDoc->Shutdown();
        break;
      case Command::SbdCheck: {
        std::string text;
        CheckSbd(text);
        reply(clientId, wire::kCont, text.c_str());
        break;
      }
      case Command::UnknownMessage:
        reply(clientId, wire::kCont, wire::kUnknownMessage);
        break;
    }
  } else if (corvane::equalsNoCase(head, wire::kRqst)) {
    const corvane::Queries queries = corvane::rqstQueries(words);
    if (queries.configuration) reply(clientId, wire::kInfo, m_strKind.c_str());
    if (queries.status)
      reply(clientId, wire::kInfo, GetStatusText().c_str());
    else if (!queries.configuration)
      reply(clientId, wire::kInfo, wire::kUnknownMessage);
  } else {
    reply(clientId, wire::kInfo, "Unknown Message Head");
  }
}

void CInstrument::OnConfigure(int clientId, const std::string& kind, const std::string& option) {
  if (SetupHardware(kind) != 0) {
    m_strKind = wire::kNoTransmitter;
    reply(clientId, wire::kCont, wire::kNoHardwareDetected);
    return;
  }
  m_strKind = kind.substr(0, corvane::kMaxWord);
  std::string upper = option;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; });
  const bool ascii = upper.find("ASCII") != std::string::npos;
  m_pDoc->m_bAsciiSbd = ascii ? 1 : 0;
  m_bAsciiSbd.store(ascii ? 1 : 0);
  const std::string text = m_strKind + (ascii ? " ASCII" : "") + wire::kIsSetUp;
  reply(clientId, wire::kCont, text.c_str());
}

void CInstrument::OnLoad(int clientId, std::string_view body) {
  if (m_strKind == wire::kNoTransmitter) {
    reply(clientId, wire::kCont, wire::kNoHardwareAvailable);
    return;
  }
  reply(clientId, wire::kCont, LoadTxData(corvane::loadPayload(body)) == 0 ? wire::kAddedToQueue : wire::kFailToLoad);
}

void CInstrument::OnTransmit(int clientId, bool next) {
  if (m_strKind == wire::kNoTransmitter) {
    reply(clientId, wire::kCont, wire::kNoHardwareAvailable);
    return;
  }
  const int count = GetQueueCount();
  if (count < 0) {
    reply(clientId, wire::kCont, wire::kQueueBusy);
  } else if (count == 0) {
    reply(clientId, wire::kCont, wire::kQueueEmpty);
  } else {
    if (next)
      TransmitNext();
    else
      TransmitCurrent();
    reply(clientId, wire::kCont, next ? "Stepped TxData queue" : wire::kTransmitInProgress);
  }
}

void CInstrument::OnStop(int clientId) {
  reply(clientId, wire::kCont, StopTransmit() == 0 ? wire::kStopped : wire::kFailedToStop);
}
