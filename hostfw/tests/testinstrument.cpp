#include "testinstrument.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "hostfw/mainframe.h"
#include "hostfw/tamselview.h"
#include "testdoc.h"

namespace {

constexpr unsigned kTimerLater = 1;
constexpr int kLaterMs = 300;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

CInstrument::CInstrument() {
  m_timer.setTimerHandler([this](unsigned id) {
    if (id != kTimerLater) return;
    m_timer.killTimer(kTimerLater);
    while (!m_later.empty()) {
      const Reply r = m_later.front();
      m_later.pop_front();
      m_pDoc->SendToClient(r.clientId, r.head.c_str(), r.body.c_str());
    }
  });
}

CInstrument::~CInstrument() {
  for (std::thread& t : m_workers) t.join();
}

void CInstrument::OnClientMessage(int clientId, int bodyLength, char* head, char* body) {
  ++m_nMessages;
  const std::string text(body, std::strlen(body));
  std::istringstream words(text);
  std::string word;
  long n = 0;
  words >> word >> n;
  word = Lower(word);

  if (word == "later") {
    m_later.push_back({clientId, head, "Answer to " + text});
    m_timer.setTimer(kTimerLater, kLaterMs);
  } else if (word == "threads") {
    const std::string h = head;
    CTamselDoc* doc = m_pDoc;
    m_workers.emplace_back([doc, clientId, h, n] {
      for (long i = 1; i <= n; ++i) {
        const std::string reply = "Reply " + std::to_string(i) + " of " + std::to_string(n);
        doc->SendToClient(clientId, h.c_str(), reply.c_str());
        doc->AddToLog(("Worker line " + std::to_string(i)).c_str());
      }
    });
  } else if (word == "everyone") {
    m_pDoc->SendToClient(0, head, ("Answer to " + text).c_str());
  } else if (word == "length") {
    m_pDoc->SendToClient(clientId, head, std::string(static_cast<std::size_t>(std::max(n, 0L)), 'x').c_str());
  } else if (word == "internal") {
    m_pDoc->SendToClient(-1, "CONT", "Internal check");
  } else {
    (void)bodyLength;
    m_pDoc->SendToClient(clientId, head, ("Answer to " + text).c_str());
  }
}

// ---------------------------------------------------------------------------

CTamselDoc::CTamselDoc(const hostfw::ProgramValues& values) : CTamselDocT(values) { m_Instrument.m_pDoc = this; }

bool CTamselDoc::OnNewDocument() {
  if (!CTamselDocT::OnNewDocument()) return false;
  ++m_nNewDocuments;
  return true;
}

bool CTamselDoc::HasCommand(int id) const {
  return id == CMainFrame::kToolsProgram || (id == CMainFrame::kToolsCountTimeStamp && Values().internalClients);
}

bool CTamselDoc::OnCommand(int id) {
  if (!HasCommand(id)) return false;
  AddToLog(("Tools command " + std::to_string(id)).c_str());
  return true;
}

void CTamselDoc::OnViewInitialUpdate() { GetView()->setTimer(kTimerRead, 1000); }

bool CTamselDoc::OnViewTimer(unsigned id) {
  if (id != kTimerRead) return false;
  GetView()->killTimer(kTimerRead);
  GetView()->setTimer(kTimerRead, 200);
  ++m_nReadTicks;
  return true;
}

void CTamselDoc::OnInternalReply(int clientId, const char* head, const char* body) {
  AddToLog(("Internal reply for " + std::to_string(clientId) + ": " + head + " " + body).c_str());
}

namespace hostfw {

ProgramValues TestValues(const QString& rules) {
  ProgramValues v;
  v.appTitle = QStringLiteral("Hostfwtest");
  v.docTemplate = QStringLiteral("Hostfwtest\n\nTamsl\n\n\nTamsel.Document\nTamsl Document");
  v.port = 58297;
  v.hostName = QStringLiteral("Hostfwtest");
  v.trayTip = QStringLiteral("Host Framework Test");
  v.aboutCaption = QStringLiteral("About Hostfwtest");
  v.aboutText = QStringLiteral("Hostfwtest Version 1.0");
  v.toolsEntry = QStringLiteral("&Instrument");
  v.consoleCaption = QStringLiteral("Instrument Server Activity");
  const bool sondrel = rules.compare(QLatin1String("corvane"), Qt::CaseInsensitive) != 0;
  v.contShutdown = sondrel;
  v.exitRemovesLock = sondrel;
  v.internalClients = sondrel;
  v.countTimeStampChecked = !sondrel;
  v.optionsReset = sondrel ? OptionsReset::AtConstruction : OptionsReset::AtNewDocument;
  v.optionsLayout = sondrel ? OptionsLayout::ServerOnly : OptionsLayout::Grouped;
  return v;
}

}  // namespace hostfw
