// The IP configuration wizard of CPelioIFView: Next and Start/Back, the
// probe, wait, menu, status and save timers, the radio buttons and the
// address box. See pelioifview.h for the timers.
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>

#include "nembi/pelioifview.h"
#include "nembi/wizardtext.h"
#include "platform/timing.h"

namespace {
// The text gathered from the recorder during one step is kept to its last
// 16 KiB: the prompts and the status reply are a few hundred bytes, and a
// recorder that never stops talking must not grow it without end.
constexpr qsizetype kReceivedLimit = 16384;
// Passes of up to 100 ms that a saving command waits for the prompt.
constexpr int kApplyPasses = 10;

bool has(const QString& text, const char* what) { return text.contains(QLatin1String(what), Qt::CaseInsensitive); }

// Blocks the thread for a short pause of suite time.
void Pause(int ms) { plat::waitMs(ms); }
}  // namespace

void CPelioIFView::appendReceived(const QString& text) {
  m_received += text;
  if (m_received.size() > kReceivedLimit) m_received.remove(0, m_received.size() - kReceivedLimit);
}

void CPelioIFView::OnNext() {
  switch (m_state) {
    case 0: detect(); break;
    case 1: enterDirectMode(); break;
    case 2: watchForPrompt(); break;
    case 3: walkMenu(); break;
    case 4: retryMenu(); break;
    case 5: checkChoice(); break;
    case 6: apply(); break;
    case 7: done(); break;
    case 8:
    case 9: finish(); break;
    default: break;
  }
}

void CPelioIFView::OnCustomRun() {
  if (m_state == 5 || m_state == 6 || m_state == 8)
    walkMenu();
  else
    OnNext();
}

void CPelioIFView::detect() {
  setWizardInputsVisible(false);
  m_b1025->setEnabled(true);
  AddToLog(QStringLiteral("P0query('B') - Bandu usb"));
  m_link.P0HardwareQuery('B');
  QString text;
  m_link.ReadMsg(&text);
  AddToLog(text);
  if (has(text, "BANDUUSB XBT hardware present") || has(text, "BANDUUSB hardware present")) {
    m_b1023->setText(QStringLiteral("Back"));
    m_b1023->setEnabled(false);
    setStatus(QStringLiteral("Make sure external and PoE power is disconnected"));
    m_state = 1;
    AddToLog(QStringLiteral("0: State = 1"));
  } else {
    setStatus(QStringLiteral("Connect Bandu to USB\ror disconnect then reconnect Bandu to USB"));
  }
}

void CPelioIFView::enterDirectMode() {
  m_b1023->setEnabled(false);
  m_b1025->setEnabled(true);
  AddToLog(QStringLiteral("Xdirect()"));
  m_link.Xdirect();
  QString text;
  m_link.ReadMsg(&text);
  AddToLog(text);
  if (!has(text, "Pass Xdirect")) return;
  m_t1029->setText(
      QStringLiteral("Bandu IP address configuration\nexit will require Nembi to be closed and a full Bandu power down"));
  setStatus(QStringLiteral("Apply external or PoE power to Bandu"));
  m_state = 2;
  AddToLog(QStringLiteral("1: State = 2"));
  m_probeTimer = m_timers.setTimer(kTimerProbe, 500);
}

void CPelioIFView::onProbeTimer() {
  m_b1023->setEnabled(false);
  QString text;
  const int n = m_link.ReadDirectMsg(&text);
  AddToLog(text);
  if (n > 0 && text.contains(QLatin1Char('!'))) {
    m_link.Direct("xyz");
    stopTimer(&m_waitTimer);
    setStatusCentred(true);
    setStatus({});
    stopTimer(&m_probeTimer);
    setStatus(QStringLiteral("Connected, ready to start IP configuration"));
    m_state = 3;
    AddToLog(QStringLiteral("1a: State = 3"));
    m_b1025->setEnabled(true);
  } else {
    m_link.Direct("!");
  }
}

void CPelioIFView::watchForPrompt() {
  m_b1025->setEnabled(false);
  startWait(QStringLiteral("Clicked2"), 60);
}

void CPelioIFView::startWait(const QString& label, int count) {
  m_waitLabel = label;
  m_waitCount = count;
  setStatusCentred(false);
  setStatus(QStringLiteral("wait.."));
  m_waitTimer = m_timers.setTimer(kTimerWait, 500);
}

void CPelioIFView::onWaitTimer() {
  if (m_statusText.size() <= 70)
    setStatus(m_statusText + QLatin1Char('.'));
  else
    setStatus(QStringLiteral("wait"));
  const int count = m_waitCount;
  m_waitCount = count - 1;
  if (count >= 1) return;
  if (m_waitLabel.contains(QLatin1String("Clicked2")))
    timeout1a();
  else if (m_waitLabel.contains(QLatin1String("Clicked3")))
    timeout3a();
}

void CPelioIFView::timeout1a() {
  stopTimer(&m_waitTimer);
  setStatusCentred(true);
  setStatus({});
  stopTimer(&m_probeTimer);
  setStatus(QStringLiteral("Failed to connect"));
  m_state = 1;
  AddToLog(QStringLiteral("1aTimeout: State = 1"));
  m_b1023->setEnabled(true);
  m_b1025->setEnabled(false);
  m_link.Close();
}

void CPelioIFView::walkMenu() {
  m_b1023->setEnabled(false);
  m_b1025->setEnabled(false);
  m_received.clear();
  m_stepTimer = m_timers.setTimer(kTimerMenu, 400);
  startWait(QStringLiteral("Clicked3"), 60);
}

void CPelioIFView::onMenuTimer() {
  m_b1023->setEnabled(false);
  QString chunk;
  while (m_link.ReadDirectMsg(&chunk) > 0) {
    // Restarted on every chunk: the timer fires 400 ms after the last output.
    m_stepTimer = m_timers.setTimer(kTimerMenu, 400);
    appendReceived(chunk);
  }
  AddToLog(m_received);
  bool sent = false;
  if (m_received.contains(QLatin1String("bandu>"))) {
    m_received.clear();
    sent = m_link.Direct("enable\r");
  }
  if (m_received.contains(QLatin1String("(enable)#"))) {
    m_received.clear();
    sent = m_link.Direct("config\r");
  }
  if (m_received.contains(QLatin1String("(config)#"))) {
    m_received.clear();
    sent = m_link.Direct("if 1\r");
  }
  if (m_received.contains(QLatin1String("(if-1)#")) || m_received.contains(QLatin1String("(config-if:eth0)##"))) {
    m_statusCommand = m_received.contains(QLatin1String("##")) ? 13 : 2;
    m_received.clear();
    stopTimer(&m_stepTimer);
    setWizardInputsVisible(true);
    m_statusTimer = m_timers.setTimer(kTimerStatus, 400);
    m_link.Direct(m_statusCommand == 13 ? "show status\r" : "show\r");
    return;
  }
  if (!sent) m_link.Direct("\r");
}

void CPelioIFView::clearAddressBox() {
  const QSignalBlocker quiet(m_e1041);
  m_e1041->clear();
  onAddressChanged();  // the box's change notification, also when it was empty
}

void CPelioIFView::onStatusTimer() {
  clearAddressBox();
  QString chunk;
  while (m_link.ReadDirectMsg(&chunk) > 0) {
    m_statusTimer = m_timers.setTimer(kTimerStatus, 400);
    m_stepTimer = kTimerStatus;
    appendReceived(chunk);
  }
  if (m_received.contains(QLatin1String("ARP timeout")) || m_received.contains(QLatin1String("##"))) {
    AddToLog(m_received);
    stopTimer(&m_waitTimer);
    setStatusCentred(true);
    setStatus({});
    stopTimer(&m_statusTimer);
    const nembi::StatusSettings s = nembi::readStatusReply(m_received);
    AddToLog(s.addressTail);
    AddToLog(s.addressValue);
    AddToLog(s.address);
    AddToLog(s.dhcpTail);
    AddToLog(s.dhcpValue);
    AddToLog(s.dhcpWord);
    if (s.dhcp == nembi::DhcpSetting::On) setDhcp(true);
    if (s.dhcp == nembi::DhcpSetting::Off) setDhcp(false);
    setWizardInputsEnabled(true);
    m_t1042->setText(nembi::addressLabel(s));
    setWizardInputsVisible(true);
  }
  setStatus(QStringLiteral("Select DHCP or Static IP"));
  m_state = 5;
  AddToLog(QStringLiteral("3bTimeout: State = 5"));
  m_b1023->setEnabled(false);
  m_b1025->setEnabled(true);
}

void CPelioIFView::timeout3a() {
  stopTimer(&m_waitTimer);
  setStatusCentred(true);
  setStatus({});
  stopTimer(&m_stepTimer);
  // A status read that never received anything would otherwise go on
  // polling (and moving the wizard back to 5) for good.
  stopTimer(&m_statusTimer);
  setStatus(QStringLiteral("Failed to configure menu"));
  m_state = 4;
  AddToLog(QStringLiteral("3aTimeout: State = 4"));
  m_b1023->setEnabled(true);
  m_b1025->setEnabled(false);
  m_link.Close();
}

void CPelioIFView::retryMenu() {
  m_b1023->setEnabled(false);
  m_b1025->setEnabled(true);
  setStatus(QStringLiteral("Try again to setup menu"));
  m_state = 3;
  AddToLog(QStringLiteral("4: State = 3"));
  m_link.Direct("\r\n");
}

void CPelioIFView::checkChoice() {
  m_b1023->setEnabled(true);
  m_b1025->setEnabled(true);
  m_newAddress.clear();
  if (m_r1033->isChecked()) setDhcp(true);
  if (m_r1036->isChecked()) {
    // The box's text is read with a bound; nothing reaches the recorder
    // unless it is four numbers each 0 to 255.
    const QString typed = m_e1041->text().left(64);
    AddToLog(typed);
    QString address;
    if (!nembi::readTypedAddress(typed, &address)) {
      setStatus(QStringLiteral("Invalid IP address format\rshould be \"xxx.xxx.xxx.xxx\""));
      return;
    }
    m_newAddress = address;
    setDhcp(false);
  }
  setStatus(QStringLiteral("The settings will be changed\rClick Next to confirm\rClick Back to reenter"));
  setWizardInputsEnabled(false);
  m_state = 6;
  AddToLog(QStringLiteral("5: State = 6"));
}

// The save runs as passes of a window timer, so the window stays live
// between the recorder's replies; each command waits at most ten passes of
// 100 ms for the prompt.
void CPelioIFView::apply() {
  m_b1023->setEnabled(false);
  m_b1025->setEnabled(false);
  m_applySteps.clear();
  if (m_newAddress.isEmpty()) {
    m_applySteps.push_back({"dhcp\rdhcp enable\r", false, false});
  } else {
    m_applySteps.push_back({"no dhcp\rdhcp disable\r", true, false});
    m_applySteps.push_back({"ip address " + m_newAddress.toLatin1() + "\r", true, false});
  }
  m_applySteps.push_back({"write\r", true, true});
  m_applyIndex = 0;
  applySendNext();
}

void CPelioIFView::applySendNext() {
  const ApplyStep& step = m_applySteps[m_applyIndex];
  if (m_applyIndex > 0) AddToLog(m_received);
  if (!step.logAfterSend) AddToLog(QString::fromLatin1(step.command));
  m_link.Direct(step.command);
  if (step.logAfterSend) AddToLog(QString::fromLatin1(step.command));
  m_received.clear();
  m_applyPasses = 0;
  m_applyTimer = m_timers.setTimer(kTimerApply, 100);
}

void CPelioIFView::onApplyTimer() {
  QString chunk;
  m_link.ReadDirectMsg(&chunk);
  appendReceived(chunk);
  ++m_applyPasses;
  if (m_received.contains(QLatin1Char('#'))) {
    stopTimer(&m_applyTimer);
    if (m_applySteps[m_applyIndex].marked) {
      Pause(10);
      QString discarded;
      m_link.ReadDirectMsg(&discarded);
    }
    if (++m_applyIndex < m_applySteps.size()) {
      applySendNext();
      return;
    }
    AddToLog(m_received);
    m_b1023->setEnabled(true);
    m_b1025->setEnabled(true);
    setStatus(QStringLiteral("Settings have been saved in Bandu\rClose this program, disconnect USB and power down Bandu"));
    m_state = 7;
    AddToLog(QStringLiteral("6: State = 7"));
    return;
  }
  if (m_applyPasses >= kApplyPasses) applyFailed();
}

void CPelioIFView::applyFailed() {
  stopTimer(&m_applyTimer);
  m_link.Close();
  m_b1025->setText(QStringLiteral("Finish"));
  m_b1023->setEnabled(false);
  m_b1025->setEnabled(true);
  setStatus(QStringLiteral("Failed to save settings"));
  m_state = 9;
  AddToLog(QStringLiteral("6a: State = 9"));
}

void CPelioIFView::done() {
  m_b1025->setText(QStringLiteral("Finish"));
  m_b1023->setEnabled(false);
  m_b1025->setEnabled(true);
  m_state = 8;
  AddToLog(QStringLiteral("7: State = 8"));
}

void CPelioIFView::finish() {
  QWidget* main = window();
  QMetaObject::invokeMethod(main, [main] { main->close(); }, Qt::QueuedConnection);
}

void CPelioIFView::setDhcp(bool dhcp) {
  m_r1033->setChecked(dhcp);
  m_r1036->setChecked(!dhcp);
}

void CPelioIFView::onDhcpClicked() {
  clearAddressBox();
  setDhcp(true);
}

void CPelioIFView::onStaticClicked() { setDhcp(false); }

void CPelioIFView::onAddressChanged() { setDhcp(false); }
