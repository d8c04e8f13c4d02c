#include "sondrel/instrument.h"

#include <cstring>

#include "hostfw/mainframe.h"
#include "hostfw/tamselapp.h"
#include "sondrel/bandupeliolink.h"
#include "sondrel/instrumentoptionsdlg.h"
#include "sondrel/sondreldoc.h"

namespace {

// Read-loop buffers: the library writes a head of at most 19 characters and
// a body of at most 9999, each with its NUL.
constexpr std::size_t kHeadSize = 20;
constexpr std::size_t kBodySize = 10000;

}  // namespace

CInstrument::CInstrument() = default;

CInstrument::~CInstrument() = default;

void CInstrument::OnClientMessage(int clientId, int /*bodyLength*/, char* head, char* body) {
  for (char* c = head; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c + ('a' - 'A'));
  const std::shared_ptr<CBanduPelioLink> link = m_pLink;
  if (std::strstr(head, "cont")) {
    if (link) link->LinkMessageCONT(clientId, body);
  } else if (std::strstr(head, "rqst")) {
    if (link) link->LinkMessageRQST(clientId, body);
  } else {
    m_pDoc->SendToClient(clientId, head, "Unknown Message");
  }
}

void CInstrument::CreateLink() {
  // The link this one replaces goes now, or when a call still running in
  // it returns.
  m_pLink = std::make_shared<CBanduPelioLink>();
  m_pLink->LoadPelioLib();
}

void CInstrument::ReadRecorder() {
  const std::shared_ptr<CBanduPelioLink> link = m_pLink;
  if (!link) return;
  int clientId = 0;
  char head[kHeadSize] = "";
  char body[kBodySize] = "";
  while (link->ReadFullMsg(&clientId, head, body) > -1) {
    // A text the library left unterminated is cut at its buffer's end.
    head[kHeadSize - 1] = '\0';
    body[kBodySize - 1] = '\0';
    m_pDoc->SendToClient(clientId, head, body);
  }
}

void CInstrument::InstrumentSetup() {
  CTamselApp* app = CTamselApp::Instance();
  CInstrumentOptionsDlg dlg(app ? app->MainFrame() : nullptr);
  dlg.exec();
}
