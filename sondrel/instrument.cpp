#include "sondrel/instrument.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "hostfw/mainframe.h"
#include "hostfw/tamselapp.h"
#include "sondrel/bandupeliolink.h"
#include "platform/msgtarget.h"
#include "sondrel/instrumentoptionsdlg.h"
#include "sondrel/recorderworker.h"
#include "sondrel/sondreldoc.h"

namespace {

// Read-loop buffers: the library writes a head of at most 19 characters and
// a body of at most 9999, each with its NUL.
constexpr std::size_t kHeadSize = 20;
constexpr std::size_t kBodySize = 10000;

// A worker has finished a call: the library's answers are read at once.
constexpr unsigned kCallDone = plat::kUserMessage + 0x60;

}  // namespace

CInstrument::CInstrument() : m_pDone(std::make_unique<plat::MessageTarget>()) {
  m_pDone->setMessageHandler([this](unsigned msg, qintptr, qintptr) {
    if (msg == kCallDone) ReadRecorder();
  });
  m_pContinuations =
      std::make_unique<RecorderWorker>(RecorderWorker::Kind::Continuation, m_pDone->handle(), kCallDone);
  m_pRequests = std::make_unique<RecorderWorker>(RecorderWorker::Kind::Request, m_pDone->handle(), kCallDone);
}

CInstrument::~CInstrument() {
  // Queued calls are dropped; running ones get kFinishMs in all. One that
  // takes longer is left to itself: its thread is not joined (nor destroyed)
  // and the program ends without it.
  const auto start = std::chrono::steady_clock::now();
  const bool continuationsDone = m_pContinuations->finish(kFinishMs);
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  const bool requestsDone = m_pRequests->finish(std::max(0, kFinishMs - static_cast<int>(spent.count())));
  if (!continuationsDone) {
    std::fprintf(stderr, "Sondrel: a recorder step still running at the end was left\n");
    (void)m_pContinuations.release();
  }
  if (!requestsDone) {
    std::fprintf(stderr, "Sondrel: a recorder request still running at the end was left\n");
    (void)m_pRequests.release();
  }
}

void CInstrument::OnClientMessage(int clientId, int /*bodyLength*/, char* head, char* body) {
  for (char* c = head; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c + ('a' - 'A'));
  if (std::strstr(head, "cont")) {
    submitContinuation(clientId, body);
  } else if (std::strstr(head, "rqst")) {
    submitRequest(clientId, body);
  } else {
    m_pDoc->SendToClient(clientId, head, "Unknown Message");
  }
}

void CInstrument::submitContinuation(int clientId, const char* text) {
  if (m_pLink) m_pContinuations->submit(m_pLink, clientId, text);
}

void CInstrument::submitRequest(int clientId, const char* text) {
  if (m_pLink) m_pRequests->submit(m_pLink, clientId, text);
}

bool CInstrument::workersBusy() const { return m_pContinuations->busy() || m_pRequests->busy(); }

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
