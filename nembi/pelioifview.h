#pragma once
// CPelioIFView: nembi's one form (dialog 101) with its three modes: IP
// management (the wizard that sets a Bandu's network address over USB),
// Drop (a whole Pelio drop run by the answers it reads, with the drop
// status, the last data line and the profile plot) and Functions (one
// button per recorder function, the answer readers and the probe
// configuration dialog). It owns the link to the recorder interface
// library and the log box, and holds the wizard's, the bench's and the
// probe configuration's fields.
//
// Everything runs on the user-interface thread: buttons, menu commands and
// the window timers (plat::MessageTarget, scaled by the suite's time scale):
//   1  answer reading (200 ms) and the drop poll (2000 ms, then 80 ms)
//   2  probe for the boot prompt (500 ms)      3  menu walk (400 ms)
//   4  wait indicator (500 ms)                 5  status read (400 ms)
//   6  one pass of the settings being saved (100 ms)
// The library's calls block this thread for their exchange.
//
// Split by role: pelioifview.cpp (form, modes, log), wizard.cpp (the IP
// configuration wizard), bench.cpp (bench buttons, answer reading, the
// drop and the probe configuration).
#include <QString>
#include <QWidget>
#include <map>
#include <vector>

#include "nembi/configtext.h"
#include "nembi/peliolink.h"
#include "platform/msgtarget.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
namespace profileplot {
class ProfilePlot;
}

class CPelioIFView : public QWidget {
 public:
  // `library`: the suite name of the recorder interface library.
  explicit CPelioIFView(QWidget* parent = nullptr, const char* library = "ostrel.dll");
  ~CPelioIFView() override;

  // The view's start-up: fonts, "Begin", probe defaults, the library, IP
  // management mode, the wizard at its start.
  void OnInitialUpdate();

  // Menu commands.
  void OnIpManagement();
  void OnDrop();
  void OnFunctions();
  void OnExit();

  // The wizard's buttons.
  void OnNext();
  void OnCustomRun();

  // Appends a line to the log box (nothing when empty).
  void AddToLog(const QString& text);

  // Writes the drop's plot as PNG; false when it cannot.
  bool SavePlot(const QString& path);

  // For the tests and the screenshots.
  int WizardState() const { return m_state; }
  QString StatusText() const { return m_statusText; }
  QString TitleText() const;
  QString LogText() const { return m_log; }
  QString NewAddress() const { return m_newAddress; }
  int StatusCommand() const { return m_statusCommand; }
  QString DropStatus() const;
  QString DataLine() const;
  profileplot::ProfilePlot* Plot() const { return m_plot; }
  CPelioLink& Link() { return m_link; }
  int ProbeTypeIndex() const { return m_probeType; }
  double CoeffA() const { return m_coeffA; }
  double CoeffB() const { return m_coeffB; }
  double MaxDepth() const { return m_maxDepth; }
  int DeviceLocation() const { return m_deviceLocation; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum TimerId : unsigned { kTimerRead = 1, kTimerProbe = 2, kTimerMenu = 3, kTimerWait = 4, kTimerStatus = 5, kTimerApply = 6 };

  void buildForm();
  void onTimer(unsigned id);
  void setStatus(const QString& text);
  void setStatusCentred(bool centred);
  void resizeMain(int width, int height);
  void setWizardInputsVisible(bool visible);
  void setWizardInputsEnabled(bool enabled);
  void setBenchVisible(bool visible);
  void setWizardVisible(bool visible);
  void setDhcp(bool dhcp);
  void clearAddressBox();

  // Wizard (wizard.cpp).
  void detect();
  void enterDirectMode();
  void watchForPrompt();
  void walkMenu();
  void retryMenu();
  void checkChoice();
  void apply();
  void done();
  void finish();
  void startWait(const QString& label, int count);
  void onProbeTimer();
  void onWaitTimer();
  void onMenuTimer();
  void onStatusTimer();
  void onApplyTimer();
  void timeout1a();
  void timeout3a();
  void stopTimer(unsigned* timer);
  void applySendNext();
  void applyFailed();
  void onDhcpClicked();
  void onStaticClicked();
  void onAddressChanged();
  void appendReceived(const QString& text);

  // Bench and drop (bench.cpp).
  void onBenchButton(int id);
  void readMsgOnce();
  void toggleReadTimer();
  void abortButton();
  void startNewDrop();
  void stopDrop();
  void onReadTick();
  void onDropTick();
  void p0query(int kind);
  void p1config();
  void sendConfiguration();
  void setDropStatus(const QString& text);
  void savePlotAs();

  CPelioLink m_link;
  plat::MessageTarget m_timers;

  // Controls, by their form ids.
  QGroupBox *m_g1037 = nullptr, *m_g1038 = nullptr, *m_g1039 = nullptr, *m_g1040 = nullptr;
  QLabel *m_t1029 = nullptr, *m_t1028 = nullptr, *m_t1021 = nullptr, *m_t1022 = nullptr, *m_t1042 = nullptr;
  QPushButton *m_b1023 = nullptr, *m_b1025 = nullptr, *m_b1019 = nullptr, *m_b1020 = nullptr, *m_savePlot = nullptr;
  QRadioButton *m_r1033 = nullptr, *m_r1036 = nullptr;
  QLineEdit* m_e1041 = nullptr;
  QPlainTextEdit* m_log1000 = nullptr;
  std::map<int, QPushButton*> m_bench;
  profileplot::ProfilePlot* m_plot = nullptr;

  QString m_log;  // the log box's text, exactly
  QString m_statusText;

  // Wizard.
  int m_state = 0;
  QString m_received;
  int m_statusCommand = 2;
  QString m_newAddress;
  QString m_waitLabel;
  int m_waitCount = 0;
  unsigned m_probeTimer = 0, m_waitTimer = 0, m_stepTimer = 0, m_statusTimer = 0, m_applyTimer = 0;
  struct ApplyStep {
    QByteArray command;
    bool marked = false;
    bool logAfterSend = false;  // "write\r" is logged after it is sent
  };
  std::vector<ApplyStep> m_applySteps;
  std::size_t m_applyIndex = 0;
  int m_applyPasses = 0;

  // Bench and drop.
  unsigned m_readTimer = 0, m_dropTimer = 0;
  int m_dropIntervalMs = 2000;
  int m_launched = 0;
  int m_deviceLocation = 1;

  // Probe configuration.
  int m_probeType = nembi::probeIndex(QStringLiteral("DEEPBLUE"));
  double m_coeffA = 6.691, m_coeffB = 0.00225, m_maxDepth = 760.0;
};
