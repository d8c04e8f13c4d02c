#include "corvane/corvanedoc.h"

#include <cmath>
#include <cstdint>

#include "corvane/transmitteroptions.h"
#include "hostfw/mainframe.h"
#include "hostfw/options.h"
#include "hostfw/tamselapp.h"
#include "platform/settings.h"

namespace {

// A switch: non-zero reads as 1; missing, 1 in memory and 1 written.
int readSwitch(const QString& name) {
  std::uint32_t v = 0;
  if (plat::Registry::readDword(CTransmitter::settingsKey(), name, &v)) return v != 0 ? 1 : 0;
  plat::Registry::writeDword(CTransmitter::settingsKey(), name, 1);
  return 1;
}

}  // namespace

CTamselDoc::CTamselDoc(const hostfw::ProgramValues& values) : CTamselDocT(values) { m_Instrument.m_pDoc = this; }

bool CTamselDoc::OnNewDocument() {
  if (!CTamselDocT::OnNewDocument()) return false;
  LoadTransmitterSettings();
  m_bRapidTest = 0;
  m_bAsciiSbd = 0;
  m_Instrument.NewDocument();
  return true;
}

void CTamselDoc::LoadTransmitterSettings() {
  const QString key = CTransmitter::settingsKey();
  m_bSwManaged = readSwitch(QStringLiteral("swmanagedmode"));
  m_bWildcatAutoFind = readSwitch(QStringLiteral("wildcatautofind"));
  m_bIridiumAutoFind = readSwitch(QStringLiteral("iridiumautofind"));
  // The log: missing, off in memory but 1 written (so the next run logs).
  std::uint32_t v = 0;
  if (plat::Registry::readDword(key, QStringLiteral("iridiumlog"), &v)) {
    m_bIridiumLog = v != 0 ? 1 : 0;
  } else {
    m_bIridiumLog = 0;
    plat::Registry::writeDword(key, QStringLiteral("iridiumlog"), 1);
  }
  if (plat::Registry::readDword(key, QStringLiteral("transmitperiod"), &v)) {
    m_dTransmitPeriod = v / 100.0;
  } else {
    m_dTransmitPeriod = 0.5;
    plat::Registry::writeDword(key, QStringLiteral("transmitperiod"), 50);
  }
}

bool CTamselDoc::HasCommand(int id) const { return id == CMainFrame::kToolsProgram; }

bool CTamselDoc::OnCommand(int id) {
  if (id != CMainFrame::kToolsProgram) return false;
  CTamselApp* app = CTamselApp::Instance();
  m_Instrument.PortSetup(app ? app->MainFrame() : nullptr);
  return true;
}

void CTamselDoc::OnOptionsOpening(COptions& dlg) {
  auto* tx = new CTransmitterOptions(dlg);  // a child of the dialog
  m_pTxOptions = tx;
  tx->m_bRapidTest = m_bRapidTest;
  tx->m_bSwManaged = m_bSwManaged;
  tx->m_bWildcatAutoFind = m_bWildcatAutoFind;
  tx->m_bIridiumAutoFind = m_bIridiumAutoFind;
  tx->m_bIridiumLog = m_bIridiumLog;
  tx->m_bSbdMode = 1;
  tx->m_strTransmitPeriod = CTransmitterOptions::periodText(m_dTransmitPeriod);
}

void CTamselDoc::OnOptionsClosed(COptions& dlg, bool /*accepted*/) {
  // Whatever closed it: the fields hold what the last read of the controls
  // found (after Cancel, what was shown unless a box read them meanwhile).
  const CTransmitterOptions* tx = m_pTxOptions;
  m_pTxOptions = nullptr;
  if (!tx || tx->parent() != &dlg) return;
  m_bRapidTest = tx->m_bRapidTest;
  m_bWildcatAutoFind = tx->m_bWildcatAutoFind;
  m_bIridiumAutoFind = tx->m_bIridiumAutoFind;
  m_bIridiumLog = tx->m_bIridiumLog;
  // A period text that is no percent keeps the period.
  int percent = 0;
  if (CTransmitterOptions::readPercent(tx->m_strTransmitPeriod, &percent)) m_dTransmitPeriod = percent / 100.0;
  if (tx->m_bSwManaged != m_bSwManaged) m_Instrument.OnStop(0);
  m_bSwManaged = tx->m_bSwManaged;
  m_Instrument.ApplySettings();

  const QString key = CTransmitter::settingsKey();
  plat::Registry::writeDword(key, QStringLiteral("swmanagedmode"), m_bSwManaged ? 1 : 0);
  plat::Registry::writeDword(key, QStringLiteral("wildcatautofind"), m_bWildcatAutoFind ? 1 : 0);
  plat::Registry::writeDword(key, QStringLiteral("iridiumautofind"), m_bIridiumAutoFind ? 1 : 0);
  plat::Registry::writeDword(key, QStringLiteral("iridiumlog"), m_bIridiumLog ? 1 : 0);
  plat::Registry::writeDword(key, QStringLiteral("transmitperiod"),
                             static_cast<std::uint32_t>(std::lround(m_dTransmitPeriod * 100.0)));
}

namespace corvane {

const hostfw::ProgramValues& Values() {
  static const hostfw::ProgramValues values = [] {
    hostfw::ProgramValues v;
    v.appTitle = QStringLiteral("Corvane");
    v.docTemplate = QStringLiteral("Corvane\n\nTamsl\n\n\nTamsel.Document\nTamsl Document");
    v.port = 58296;
    v.hostName = QStringLiteral("Corvane");
    v.trayTip = QStringLiteral("Transmitter Server");
    v.aboutCaption = QStringLiteral("About Tamsel");
    v.aboutText = QStringLiteral("Corvane Version 2.0.46");
    v.toolsEntry = QStringLiteral("&Serial Port");
    v.consoleCaption = QStringLiteral("Transmitter Server Activity Console");
    v.contShutdown = false;
    v.exitRemovesLock = false;
    v.internalClients = false;
    v.countTimeStampChecked = true;
    v.optionsReset = hostfw::OptionsReset::AtNewDocument;
    v.optionsLayout = hostfw::OptionsLayout::Grouped;
    return v;
  }();
  return values;
}

}  // namespace corvane
