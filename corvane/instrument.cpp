#include "corvane/instrument.h"

#include <algorithm>
#include <cstdio>

#include "corvane/core/commandwords.h"
#include "corvane/corvanedoc.h"
#include "platform/settings.h"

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
  m_strKind = "NONE";
  m_bAsciiSbd.store(0);
  ApplySettings();
}

void CInstrument::reply(int clientId, const char* head, const char* text) { m_pDoc->SendToClient(clientId, head, text); }

void CInstrument::OnClientMessage(int clientId, int bodyLength, char* head, char* body) {
  const std::string_view bodyView(body, static_cast<std::size_t>(std::max(bodyLength, 0)));
  const auto words = corvane::commandWords(bodyView);
  if (corvane::equalsNoCase(head, "CONT")) {
    switch (corvane::contCommand(words)) {
      case Command::HardwareQuery:
        reply(clientId, "CONT", "Not yet implemented");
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
        reply(clientId, "CONT", ClearQueue() == 0 ? "Cleared" : "Failed to clear queue");
        break;
      case Command::Abort:
        ResetHardware();
        m_pDoc->m_nOwnerClient = 0;
        m_strKind = "NONE";
        reply(clientId, "CONT", "System reset");
        break;
      case Command::Shutdown:
        ResetHardware();
        reply(clientId, "CONT", "About to shutdown");
        m_pDoc->Shutdown();
        break;
      case Command::SbdCheck: {
        std::string text;
        CheckSbd(text);
        reply(clientId, "CONT", text.c_str());
        break;
      }
      case Command::UnknownMessage:
        reply(clientId, "CONT", "Unknown Message");
        break;
    }
  } else if (corvane::equalsNoCase(head, "RQST")) {
    const corvane::Queries queries = corvane::rqstQueries(words);
    if (queries.configuration) reply(clientId, "INFO", m_strKind.c_str());
    if (queries.status)
      reply(clientId, "INFO", GetStatusText().c_str());
    else if (!queries.configuration)
      reply(clientId, "INFO", "Unknown Message");
  } else {
    reply(clientId, "INFO", "Unknown Message Head");
  }
}

void CInstrument::OnConfigure(int clientId, const std::string& kind, const std::string& option) {
  if (SetupHardware(kind) != 0) {
    m_strKind = "NONE";
    reply(clientId, "CONT", "No hardware detected");
    return;
  }
  m_strKind = kind.substr(0, corvane::kMaxWord);
  std::string upper = option;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; });
  const bool ascii = upper.find("ASCII") != std::string::npos;
  m_pDoc->m_bAsciiSbd = ascii ? 1 : 0;
  m_bAsciiSbd.store(ascii ? 1 : 0);
  const std::string text = m_strKind + (ascii ? " ASCII is set up" : " is set up");
  reply(clientId, "CONT", text.c_str());
}

void CInstrument::OnLoad(int clientId, std::string_view body) {
  if (m_strKind == "NONE") {
    reply(clientId, "CONT", "No hardware available");
    return;
  }
  reply(clientId, "CONT", LoadTxData(corvane::loadPayload(body)) == 0 ? "Added to queue" : "Fail to load");
}

void CInstrument::OnTransmit(int clientId, bool next) {
  if (m_strKind == "NONE") {
    reply(clientId, "CONT", "No hardware available");
    return;
  }
  const int count = GetQueueCount();
  if (count < 0) {
    reply(clientId, "CONT", "Fail");
  } else if (count == 0) {
    reply(clientId, "CONT", "No transmit - queue empty");
  } else {
    if (next)
      TransmitNext();
    else
      TransmitCurrent();
    reply(clientId, "CONT", next ? "Stepped TxData queue" : "Transmit in progress");
  }
}

void CInstrument::OnStop(int clientId) {
  reply(clientId, "CONT", StopTransmit() == 0 ? "Stopped" : "Failed to Stop");
}
