#include "corvane/corvanedoc.h"

#include <cstdint>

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
