// The recorder function bench of CPelioIFView: one button per request or
// continuation, the answer readers, the automatic Pelio drop stepped by the
// answers it reads (with its status, last data line and plot) and the probe
// configuration dialog.
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include "nembi/configdlg.h"
#include "nembi/configtext.h"
#include "nembi/dropanswer.h"
#include "nembi/pelioifview.h"
#include "profileplot/profileplot.h"

namespace {
bool has(const QString& text, const char* what) { return text.contains(QLatin1String(what)); }
}  // namespace

void CPelioIFView::onBenchButton(int id) {
  switch (id) {
    case 1001: AddToLog(QStringLiteral("RQSTcoeff()")); m_link.RQSTcoeff(); break;
    case 1002: AddToLog(QStringLiteral("RQSTconfig()")); m_link.RQSTconfig(); break;
    case 1003: AddToLog(QStringLiteral("RQSThardware()")); m_link.RQSThardware(); break;
    case 1004: AddToLog(QStringLiteral("RQSTdata()")); m_link.RQSTdata(); break;
    case 1005: p0query(0); break;
    case 1027: p0query('B'); break;
    case 1024: p0query('N'); break;
    case 1006: p1config(); break;
    case 1007: AddToLog(QStringLiteral("P2preloadChk()")); m_link.P2preloadChk(); break;
    case 1008: AddToLog(QStringLiteral("P3insertChk()")); m_link.P3insertChk(); break;
    case 1009: AddToLog(QStringLiteral("P4prelaunchChk()")); m_link.P4prelaunchChk(); break;
    case 1010: AddToLog(QStringLiteral("P5launch()")); m_link.P5launch(); break;
    case 1011: readMsgOnce(); break;
    case 1012: toggleReadTimer(); break;
    case 1013: abortButton(); break;
    default: break;
  }
}

void CPelioIFView::p0query(int kind) {
  if (kind == 0) {
    AddToLog(QStringLiteral("P0query() - Pelio usb"));
    m_deviceLocation = 1;
  } else if (kind == 'B') {
    AddToLog(QStringLiteral("P0query('B') - Bandu usb"));
    m_deviceLocation = 1;
  } else {
    AddToLog(QStringLiteral("P0query('N') - Bandu network"));
    m_deviceLocation = 2;
  }
  m_link.P0HardwareQuery(kind);
}

void CPelioIFView::readMsgOnce() {
  AddToLog(QStringLiteral("ReadMsg()"));
  QString text;
  m_link.ReadMsg(&text);
  AddToLog(text);
}

void CPelioIFView::toggleReadTimer() {
  QPushButton* button = m_bench[1012];
  if (m_readTimer) {
    button->setText(QStringLiteral("Start ReadMsg()"));
    m_readTimer = 0;
    // The drop shares the window timer: it goes on at its own pace.
    if (m_dropTimer)
      m_timers.setTimer(kTimerRead, m_dropIntervalMs);
    else
      m_timers.killTimer(kTimerRead);
    AddToLog(QStringLiteral("Stop ReadMsg() at 0.2 sec"));
    return;
  }
  button->setText(QStringLiteral("Stop ReadMsg()"));
  m_readTimer = m_timers.setTimer(kTimerRead, 200);
  AddToLog(QStringLiteral("Start ReadMsg() at 0.2 sec"));
  QString text;
  m_link.ReadMsg(&text);
  AddToLog(text);
}

void CPelioIFView::onReadTick() {
  QString text;
  while (m_link.ReadMsg(&text) > -1) AddToLog(text);
}

void CPelioIFView::abortButton() {
  m_bench[1012]->setText(QStringLiteral("Start ReadMsg()"));
  m_timers.killTimer(kTimerRead);
  m_readTimer = 0;
  m_dropTimer = 0;
  AddToLog(QStringLiteral("Abort()"));
  m_link.Abort();
}

void CPelioIFView::setDropStatus(const QString& text) { m_t1021->setText(text); }

void CPelioIFView::startNewDrop() {
  setDropStatus({});
  abortButton();
  m_launched = 0;
  // The plot holds the last drop until this one starts.
  m_plot->clear();
  m_plot->setExpectedDepth(m_maxDepth);
  p0query(0);
  m_dropIntervalMs = 2000;
  m_dropTimer = m_timers.setTimer(kTimerRead, m_dropIntervalMs);
}

void CPelioIFView::stopDrop() {
  setDropStatus(QStringLiteral("STOPPED"));
  abortButton();
}

void CPelioIFView::sendConfiguration() {
  const QString probe = nembi::probeSentName(m_probeType);
  AddToLog(nembi::configureLogText(probe, m_coeffB, m_coeffA, m_maxDepth));
  m_link.P1Config(probe, m_coeffB, m_coeffA, m_maxDepth);
}

void CPelioIFView::onDropTick() {
  QString text;
  while (m_dropTimer && m_link.ReadMsg(&text) > -1) {
    AddToLog(text);
    const QString answer = text.toLower();
    if (has(answer, "cont pelio xbt hardware present") || has(answer, "cont pelio hardware present")) {
      m_t1022->clear();
      m_launched = 0;
      sendConfiguration();
    }
    if (has(answer, "cont") && has(answer, "is set up")) {
      m_launched = 0;
      onBenchButton(1007);
      return;
    }
    if (has(answer, "cont pass canister detected")) {
      setDropStatus(QStringLiteral("REMOVE CANISTER"));
      m_launched = 0;
      onBenchButton(1007);
      return;
    }
    if (has(answer, "cont pass preload checks")) {
      setDropStatus(QStringLiteral("LOAD XBT"));
      onBenchButton(1008);
      return;
    }
    if (has(answer, "cont probe insertion not yet detected")) {
      setDropStatus(QStringLiteral("LOAD XBT"));
      m_launched = 0;
      onBenchButton(1008);
      return;
    }
    if (has(answer, "cont probe insertion detected")) {
      setDropStatus(QStringLiteral("WAIT"));
      m_launched = 0;
      onBenchButton(1009);
      return;
    }
    if (has(answer, "cont pass prelaunch checks")) {
      m_launched = 0;
      onBenchButton(1010);
      return;
    }
    if (has(answer, "cont pass commence launch")) {
      setDropStatus(QStringLiteral("LAUNCH XBT"));
      m_launched = 1;
    }
    if (m_launched == 1 && has(answer, "data")) {
      setDropStatus(QStringLiteral("LAUNCHED"));
      m_dropIntervalMs = 80;
      m_dropTimer = m_timers.setTimer(kTimerRead, m_dropIntervalMs);
      nembi::DataAnswer data;
      if (nembi::readDataAnswer(answer, &data)) {
        m_t1022->setText(nembi::dataLineText(data));
        m_plot->addPoint(data.depth, data.value);
        if (data.depth >= m_maxDepth) {
          m_timers.killTimer(kTimerRead);
          m_dropTimer = 0;
          setDropStatus(QStringLiteral("END"));
        }
      }
    }
    if (has(answer, "info") && has(answer, "error")) {
      setDropStatus(QStringLiteral("ERROR"));
      m_timers.killTimer(kTimerRead);
      m_dropTimer = 0;
    }
  }
}

void CPelioIFView::p1config() {
  CConfigDlg dlg(this);
  dlg.m_coeffA = nembi::typedCoefficientText(m_coeffA, 3);
  dlg.m_coeffB = nembi::typedCoefficientText(m_coeffB, 5);
  dlg.m_maxDepth = QString::asprintf("%.0f", m_maxDepth);
  dlg.m_probeType = m_probeType;
  dlg.m_location = m_deviceLocation == 2 ? QStringLiteral("Device Location:  Network") : QStringLiteral("Device Location:  USB");
  if (dlg.exec() != QDialog::Accepted) return;
  float v = 0;
  if (nembi::readTypedNumber(dlg.m_coeffA, &v)) m_coeffA = v;
  if (nembi::readTypedNumber(dlg.m_coeffB, &v)) m_coeffB = v;
  if (nembi::readTypedNumber(dlg.m_maxDepth, &v)) m_maxDepth = v;
  m_probeType = dlg.m_probeType;
  m_plot->setExpectedDepth(m_maxDepth);
  sendConfiguration();
}

bool CPelioIFView::SavePlot(const QString& path) { return m_plot->savePng(path); }

void CPelioIFView::savePlotAs() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save plot"), QStringLiteral("drop.png"),
                                                    QStringLiteral("PNG images (*.png)"));
  if (!path.isEmpty() && !SavePlot(path)) AddToLog(QStringLiteral("Could not write %1").arg(path));
}
