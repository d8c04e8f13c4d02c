#include "sondrel/sondreldoc.h"

#include <QDialog>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "hostfw/mainframe.h"
#include "hostfw/tamselapp.h"
#include "hostfw/tamselview.h"
#include "sondrel/bandupeliolink.h"
#include "sondrel/counttimedlg.h"

namespace {

// An answer for the internal client is read only while its text without
// blanks is shorter than this.
constexpr std::size_t kInternalReplyLimit = 50;

}  // namespace

CTamselDoc::CTamselDoc(const hostfw::ProgramValues& values) : CTamselDocT(values) { m_Instrument.m_pDoc = this; }

bool CTamselDoc::OnNewDocument() {
  if (!CTamselDocT::OnNewDocument()) return false;
  m_Instrument.CreateLink();
  m_nOwnerClient = 0;
  // InitPelioIF puts the library's time stamps back to the sample time:
  // the document follows, so the dialog never shows a mode the library has
  // left.
  if (const auto link = m_Instrument.Link(); link && link->Initialised()) m_nTimeStamp = 1;
  return true;
}

bool CTamselDoc::HasCommand(int id) const {
  return id == CMainFrame::kToolsCountTimeStamp || id == CMainFrame::kToolsProgram;
}

bool CTamselDoc::OnCommand(int id) {
  switch (id) {
    case CMainFrame::kToolsCountTimeStamp:
      OnCountTimeStamp();
      return true;
    case CMainFrame::kToolsProgram:
      m_Instrument.InstrumentSetup();
      return true;
    default:
      return false;
  }
}

void CTamselDoc::OnViewInitialUpdate() {
  GetView()->setTimer(kTimerRead, kFirstReadMs);
  m_bReadAtPeriod = false;
}

bool CTamselDoc::OnViewTimer(unsigned id) {
  if (id != kTimerRead) return false;
  // The first expiry sets the 200 ms period; later ones find it set, and
  // the timer is left running rather than stopped and started again with
  // the same period five times a second.
  if (!m_bReadAtPeriod) {
    GetView()->killTimer(kTimerRead);
    GetView()->setTimer(kTimerRead, kReadMs);
    m_bReadAtPeriod = true;
  }
  m_Instrument.ReadRecorder();
  return true;
}

void CTamselDoc::OnInternalReply(int /*clientId*/, const char* /*head*/, const char* body) {
  // Lower case, without blanks: "Internal config setup, timestamp = sample"
  // becomes "internalconfigsetup,timestamp=sample".
  std::string text;
  for (const char* c = body ? body : ""; *c; ++c) {
    if (*c == ' ') continue;
    text += (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c + ('a' - 'A')) : *c;
  }
  if (text.find("fail") != std::string::npos) return;
  const std::size_t at = text.find("timestamp=");
  if (at == std::string::npos) return;
  if (text.size() >= kInternalReplyLimit) return;
  char word[kInternalReplyLimit] = "";
  if (std::sscanf(text.c_str() + at, "timestamp=%49s", word) != 1) return;
  if (std::strstr(word, "sample")) m_nTimeStamp = 1;
  if (std::strstr(word, "process")) m_nTimeStamp = 0;  // "process" wins when both occur
}

void CTamselDoc::OnCountTimeStamp() {
  CTamselApp* app = CTamselApp::Instance();
  CCountTimeDlg dlg(app ? app->MainFrame() : nullptr);
  dlg.m_nSample = m_nTimeStamp;
  if (dlg.exec() != QDialog::Accepted) return;
  // The document's mode follows the library's answer, not the choice.
  char text[64];
  std::snprintf(text, sizeof text, "Set Internal config, timestamp = %s", dlg.m_nSample ? "sample" : "process");
  m_Instrument.submitContinuation(kInternalClient, text);
  std::string line = "From Client -1: Message Head \"CONT\", Message \"";
  line += text;
  line += '"';
  AddToLog(line.c_str());
}

namespace sondrel {

const hostfw::ProgramValues& Values() {
  static const hostfw::ProgramValues values = [] {
    hostfw::ProgramValues v;
    v.appTitle = QStringLiteral("Sondrel");
    v.docTemplate = QStringLiteral("Sondrel\n\nTamsl\n\n\nTamsel.Document\nTamsl Document");
    v.port = 58295;
    v.hostName = QStringLiteral("Sondrel");
    v.trayTip = QStringLiteral("Bandu Pelio");
    v.aboutCaption = QStringLiteral("About Sondrel");
    v.aboutText = QStringLiteral("Sondrel Version 3.0.2.0");
    v.toolsEntry = QStringLiteral("&Instrument");
    v.consoleCaption = QStringLiteral("Instrument Server Activity");
    v.contShutdown = true;
    v.exitRemovesLock = true;
    v.internalClients = true;
    v.countTimeStampChecked = false;
    v.optionsReset = hostfw::OptionsReset::AtConstruction;
    v.optionsLayout = hostfw::OptionsLayout::ServerOnly;
    return v;
  }();
  return values;
}

}  // namespace sondrel
