// nembi's window in this process with the real recorder interface library
// and `devsim recorder` on pseudo-terminals: the start-up and the modes, the
// IP wizard through to a saved address on both consoles, its time-outs, the
// bench buttons, a whole drop with its plot, and the P1 Configuration
// dialog. The simulator's events are the truth of what reached the recorder.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "nembi/configdlg.h"
#include "nembi/mainframe.h"
#include "nembi/pelioifview.h"
#include "platform/tests/support/loopclient.h"
#include "platform/tests/support/simprocess.h"
#include "platform/tests/support/uidriver.h"
#include "platform/tests/support/world.h"
#include "profileplot/profileplot.h"
#include "windowkit.h"
#include "xbtprofile/probes.h"

namespace {

using loopclient::PumpUntil;
using uidriver::Child;
using uidriver::WhenModal;
using nembitest::kWait;
using nembitest::NembiWindow;

TEST_F(NembiWindow, StartsInIpManagementAndKeepsTheWizardAcrossModes) {
  open({QStringLiteral("--model"), QStringLiteral("bandu")});
  EXPECT_EQ(view()->StatusText(), QStringLiteral("Begin"));
  EXPECT_EQ(view()->WizardState(), 0);
  EXPECT_EQ(button("1023")->text(), QStringLiteral("Start"));
  EXPECT_EQ(button("1025")->text(), QStringLiteral("&Next"));
  EXPECT_FALSE(button("1025")->isEnabled());
  EXPECT_TRUE(Child<QLabel>(view(), "1029")->isVisible());
  EXPECT_FALSE(Child<QPlainTextEdit>(view(), "1000")->isVisible());
  EXPECT_FALSE(Child<QRadioButton>(view(), "1033")->isVisible());
  EXPECT_EQ(frame_->size(), QSize(780, 360));
  EXPECT_TRUE(view()->Link().Loaded());

  click("1023");  // Start: the Bandu is found
  EXPECT_EQ(view()->WizardState(), 1);
  EXPECT_EQ(view()->StatusText(), QStringLiteral("Make sure external and PoE power is disconnected"));
  EXPECT_EQ(button("1023")->text(), QStringLiteral("Back"));
  EXPECT_TRUE(view()->LogText().contains(QLatin1String("P0query('B') - Bandu usb\r\nCONT BANDUUSB hardware present\r\n0: State = 1\r\n")));

  view()->OnDrop();
  EXPECT_EQ(frame_->size(), QSize(780, 750));
  EXPECT_TRUE(Child<QPushButton>(view(), "1019")->isVisible());
  EXPECT_TRUE(Child<profileplot::ProfilePlot>(view(), "plot")->isVisible());
  EXPECT_FALSE(button("1025")->isVisible());
  const QRect log = Child<QPlainTextEdit>(view(), "1000")->geometry();
  EXPECT_EQ(log.topLeft(), QPoint(0, 350));
  EXPECT_EQ(log.width(), view()->width() - 20);
  EXPECT_EQ(log.height(), view()->height() - 370);
  view()->OnFunctions();
  EXPECT_TRUE(button("1011")->isVisible());
  EXPECT_FALSE(Child<QPushButton>(view(), "1019")->isVisible());
  view()->OnIpManagement();
  EXPECT_EQ(view()->WizardState(), 1);
  EXPECT_EQ(frame_->size(), QSize(780, 360));

  // Exit leaves the window open and the library released; the next
  // operation loads it again.
  view()->OnExit();
  EXPECT_TRUE(frame_->isVisible());
  EXPECT_FALSE(view()->Link().Loaded());
  view()->OnFunctions();
  click("1011");
  EXPECT_TRUE(view()->Link().Loaded());
}

// Without the library, and with a library that lacks the exports: the
// window still opens in IP management mode, each operation shows its
// failure texts (on standard error without a display) and reads nothing.
TEST(NembiLink, FailuresShownAndNothingRead) {
  struct Case {
    const char* library;
    std::vector<const char*> atStart, onRead, onQuery;
  } cases[] = {
      {"nosuch.dll", {CPelioLink::kLoadFailed}, {CPelioLink::kLoadFailed, CPelioLink::kReadMissing},
       {CPelioLink::kLoadFailed, CPelioLink::kContMissing}},
      {"Grellin.dll", {CPelioLink::kInitMissing}, {CPelioLink::kReadMissing}, {CPelioLink::kContMissing}},
  };
  auto expectShown = [](const std::string& err, const std::vector<const char*>& texts) {
    std::size_t at = 0;
    for (const char* t : texts) {
      at = err.find(t, at);
      EXPECT_NE(at, std::string::npos) << t << " in " << err;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    CMainFrame frame(c.library);
    frame.show();
    ::testing::internal::CaptureStderr();
    frame.View()->OnInitialUpdate();
    expectShown(::testing::internal::GetCapturedStderr(), c.atStart);
    EXPECT_EQ(frame.View()->StatusText(), QStringLiteral("Begin"));
    EXPECT_EQ(frame.size(), QSize(780, 360));
    QString text = QStringLiteral("left over");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(frame.View()->Link().ReadMsg(&text), -1);
    expectShown(::testing::internal::GetCapturedStderr(), c.onRead);
    EXPECT_TRUE(text.isEmpty());
    ::testing::internal::CaptureStderr();
    frame.View()->OnNext();  // state 0: Detect, as if nothing answered
    expectShown(::testing::internal::GetCapturedStderr(), c.onQuery);
    EXPECT_EQ(frame.View()->WizardState(), 0);
    EXPECT_EQ(frame.View()->StatusText(), QStringLiteral("Connect Bandu to USB\ror disconnect then reconnect Bandu to USB"));
  }
}

// A Pelio on USB, or nothing at all, where a Bandu is expected.
TEST_F(NembiWindow, DetectWantsABanduOnUsb) {
  for (const char* model : {"pelio", ""}) {
    SCOPED_TRACE(model);
    open(*model ? QStringList{QStringLiteral("--model"), QString::fromLatin1(model)} : QStringList{});
    click("1023");
    EXPECT_EQ(view()->WizardState(), 0);
    EXPECT_EQ(view()->StatusText(), QStringLiteral("Connect Bandu to USB\ror disconnect then reconnect Bandu to USB"));
    EXPECT_TRUE(button("1025")->isEnabled());
    EXPECT_TRUE(view()->LogText().contains(QLatin1String("CONT No hardware detected")));
    TearDown();
  }
}

struct WizardCase {
  const char* menu;     // the console's flavour
  const char* address;  // empty: DHCP
  int statusCommand;
  const char* saved;    // the simulator's event
};

void PrintTo(const WizardCase& c, std::ostream* os) { *os << c.menu << (*c.address ? " static " : " dhcp") << c.address; }

class NembiWizard : public NembiWindow, public ::testing::WithParamInterface<WizardCase> {};

TEST_P(NembiWizard, SetsTheAddressAndSavesIt) {
  const WizardCase c = GetParam();
  // The Bandu's saved setting starts as the opposite of the one to set.
  open({QStringLiteral("--model"), QStringLiteral("bandu"), QStringLiteral("--menu"), QString::fromLatin1(c.menu),
        QStringLiteral("--dhcp"), QString::fromLatin1(*c.address ? "on" : "off")});
  ASSERT_TRUE(wizardToSettings()) << view()->LogText().toStdString();
  EXPECT_TRUE(view()->LogText().contains(QLatin1String("Xdirect()\r\nCONT Pass Xdirect\r\n1: State = 2\r\n")));
  EXPECT_TRUE(view()->LogText().contains(QLatin1String("1a: State = 3")));
  EXPECT_EQ(view()->WizardState(), 5);
  EXPECT_EQ(view()->StatusCommand(), c.statusCommand);
  EXPECT_EQ(view()->StatusText(), QStringLiteral("Select DHCP or Static IP"));
  auto* dhcp = Child<QRadioButton>(view(), "1033");
  auto* fixed = Child<QRadioButton>(view(), "1036");
  auto* box = Child<QLineEdit>(view(), "1041");
  EXPECT_TRUE(box->isVisible());
  if (*c.address) {
    EXPECT_EQ(Child<QLabel>(view(), "1042")->text(), QStringLiteral("Current DHCP IP address: 192.168.1.57"));
    EXPECT_TRUE(dhcp->isChecked());
    // A bad address is refused before anything is sent.
    box->setText(QStringLiteral("256.1.1.1"));
    EXPECT_TRUE(fixed->isChecked());
    EXPECT_FALSE(dhcp->isChecked());
    click("1025");
    EXPECT_EQ(view()->WizardState(), 5);
    EXPECT_EQ(view()->StatusText(), QStringLiteral("Invalid IP address format\rshould be \"xxx.xxx.xxx.xxx\""));
    box->setText(QString::fromLatin1(c.address));
  } else {
    EXPECT_EQ(Child<QLabel>(view(), "1042")->text(), QStringLiteral("Current Static IP address: 192.168.1.20"));
    EXPECT_TRUE(fixed->isChecked());
    dhcp->click();
    EXPECT_TRUE(dhcp->isChecked());
    EXPECT_FALSE(fixed->isChecked());
  }
  click("1025");  // check the choice
  ASSERT_EQ(view()->WizardState(), 6);
  EXPECT_EQ(view()->StatusText(), QStringLiteral("The settings will be changed\rClick Next to confirm\rClick Back to reenter"));
  EXPECT_EQ(view()->NewAddress(), QString::fromLatin1(c.address));
  click("1025");  // apply
  ASSERT_TRUE(waitState(7)) << view()->LogText().toStdString();
  EXPECT_EQ(view()->StatusText(),
            QStringLiteral("Settings have been saved in Bandu\rClose this program, disconnect USB and power down Bandu"));
  QString saved;
  ASSERT_TRUE(recorder_->waitEvent(QStringLiteral("bandu-network-saved"), kWait, &saved));
  EXPECT_EQ(saved, QString::fromLatin1(c.saved));
  const QString log = view()->LogText();
  if (*c.address) {
    EXPECT_TRUE(log.contains(QLatin1String("no dhcp\rdhcp disable\r\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("ip address %1\r\r\n").arg(QLatin1String(c.address))));
  } else {
    EXPECT_TRUE(log.contains(QLatin1String("dhcp\rdhcp enable\r\r\n")));
    EXPECT_FALSE(log.contains(QLatin1String("ip address")));
  }
  EXPECT_TRUE(log.contains(QLatin1String("write\r\r\n")));
  click("1025");  // done
  EXPECT_EQ(view()->WizardState(), 8);
  EXPECT_EQ(button("1025")->text(), QStringLiteral("Finish"));
  EXPECT_TRUE(log.contains(QLatin1String("6: State = 7")));
}

INSTANTIATE_TEST_SUITE_P(Consoles, NembiWizard,
                         ::testing::Values(WizardCase{"classic", "10.1.2.3", 2, "bandu-network-saved dhcp=off ip=10.1.2.3"},
                                           WizardCase{"classic", "", 2, "bandu-network-saved dhcp=on ip=192.168.1.20"},
                                           WizardCase{"eth0", "172.16.0.9", 13, "bandu-network-saved dhcp=off ip=172.16.0.9"},
                                           WizardCase{"eth0", "", 13, "bandu-network-saved dhcp=on ip=192.168.1.20"}),
                         [](const ::testing::TestParamInfo<WizardCase>& info) {
                           return std::string(info.param.menu) + (*info.param.address ? "_static" : "_dhcp");
                         });

// The console never gets power: the prompt never comes, time-out 1a, and
// Back tries the direct mode again.
TEST_F(NembiWindow, PromptNeverComing) {
  open({QStringLiteral("--model"), QStringLiteral("bandu"), QStringLiteral("--power-delay"), QStringLiteral("-1")});
  click("1023");
  click("1025");
  ASSERT_EQ(view()->WizardState(), 2);
  click("1025");
  ASSERT_TRUE(waitLog(QStringLiteral("1aTimeout: State = 1")));
  EXPECT_EQ(view()->WizardState(), 1);
  EXPECT_EQ(view()->StatusText(), QStringLiteral("Failed to connect"));
  EXPECT_TRUE(button("1023")->isEnabled());
  EXPECT_EQ(button("1023")->text(), QStringLiteral("Back"));
  EXPECT_FALSE(button("1025")->isEnabled());
  EXPECT_EQ(view()->LogText().count(QStringLiteral("1aTimeout")), 1);
  // "!" went to the recorder every probe tick, and nothing answered.
  EXPECT_EQ(view()->LogText().count(QStringLiteral("Xdirect()")), 1);
  click("1023");  // Back: Enter direct mode again
  EXPECT_EQ(view()->LogText().count(QStringLiteral("Xdirect()")), 2);
}

// The recorder falls silent once the prompt is caught: the menu walk times
// out once (3a), and Back tries the menu again.
TEST_F(NembiWindow, MenuNeverAnswering) {
  open({QStringLiteral("--model"), QStringLiteral("bandu")});
  click("1023");
  click("1025");
  click("1025");
  ASSERT_TRUE(waitState(3)) << view()->LogText().toStdString();
  bool ok = false;
  recorder_->control(QStringLiteral("silent on"), &ok);
  ASSERT_TRUE(ok);
  click("1025");
  ASSERT_TRUE(waitLog(QStringLiteral("3aTimeout: State = 4")));
  EXPECT_EQ(view()->WizardState(), 4);
  EXPECT_EQ(view()->StatusText(), QStringLiteral("Failed to configure menu"));
  EXPECT_TRUE(button("1023")->isEnabled());
  EXPECT_FALSE(button("1025")->isEnabled());
  click("1023");  // Back: retry the menu
  EXPECT_EQ(view()->WizardState(), 3);
  EXPECT_EQ(view()->StatusText(), QStringLiteral("Try again to setup menu"));
  EXPECT_EQ(lastLogLine(), QStringLiteral("4: State = 3"));
  EXPECT_EQ(view()->LogText().count(QStringLiteral("3aTimeout")), 1);
}

// The recorder falls silent while the settings are saved: no prompt within
// ten passes, "Failed to save settings", and Finish closes the window.
TEST_F(NembiWindow, SaveNotAnswered) {
  open({QStringLiteral("--model"), QStringLiteral("bandu")});
  ASSERT_TRUE(wizardToSettings()) << view()->LogText().toStdString();
  Child<QRadioButton>(view(), "1033")->click();
  click("1025");
  ASSERT_EQ(view()->WizardState(), 6);
  bool ok = false;
  recorder_->control(QStringLiteral("silent on"), &ok);
  ASSERT_TRUE(ok);
  click("1025");
  ASSERT_TRUE(waitState(9)) << view()->LogText().toStdString();
  EXPECT_EQ(view()->StatusText(), QStringLiteral("Failed to save settings"));
  EXPECT_EQ(lastLogLine(), QStringLiteral("6a: State = 9"));
  EXPECT_EQ(button("1025")->text(), QStringLiteral("Finish"));
  EXPECT_TRUE(button("1025")->isEnabled());
  EXPECT_FALSE(button("1023")->isEnabled());
  EXPECT_FALSE(recorder_->hasEvent(QStringLiteral("bandu-network-saved")));
  click("1025");
  EXPECT_TRUE(PumpUntil([&] { return !frame_->isVisible(); }));
}

// Each bench button once, in the order of a drop, with the answer the next
// "ReadMsg()" must show.
TEST_F(NembiWindow, BenchButtons) {
  open({QStringLiteral("--model"), QStringLiteral("pelio"), QStringLiteral("--insert-delay"), QStringLiteral("0")});
  view()->OnFunctions();
  struct Step {
    const char* button;
    const char* logged;
    const char* answer;  // the start of the answer read next
  } steps[] = {
      {"1005", "P0query() - Pelio usb", "CONT PELIO hardware present"},
      {"1002", "RQSTconfig()", "INFO The system has not been configured"},
      {"1006", "P1Config(\"DEEPBLUE\", 0.00225, 6.691, 760)", "CONT PELIO DEEPBLUE is set up"},
      {"1001", "RQSTcoeff()", "INFO offset = "},
      {"1003", "RQSThardware()", "INFO Hardware = "},
      {"1007", "P2preloadChk()", "CONT Pass preload checks"},
      {"1008", "P3insertChk()", "CONT Probe insertion detected"},
      {"1009", "P4prelaunchChk()", "CONT Pass prelaunch checks"},
      {"1010", "P5launch()", "CONT Pass commence launch"},
      {"1004", "RQSTdata()", "INFO"},
      {"1027", "P0query('B') - Bandu usb", "CONT No hardware query during drop"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button);
    if (QLatin1String(s.button) == QLatin1String("1006"))
      WhenModal<CConfigDlg>({[](CConfigDlg* dlg) { Child<QPushButton>(dlg, "1")->click(); }});
    click(s.button);
    EXPECT_EQ(lastLogLine(), QString::fromLatin1(s.logged));
    click("1011");
    const QString log = view()->LogText();
    const QString read = log.mid(log.lastIndexOf(QLatin1String("ReadMsg()\r\n")) + 11);
    EXPECT_TRUE(read.startsWith(QLatin1String(s.answer), Qt::CaseInsensitive)) << read.toStdString();
  }
  // Reading every 200 ms takes the drop's DATA answers as they come.
  click("1012");
  EXPECT_EQ(button("1012")->text(), QStringLiteral("Stop ReadMsg()"));
  EXPECT_TRUE(view()->LogText().contains(QLatin1String("Start ReadMsg() at 0.2 sec")));
  ASSERT_TRUE(waitLog(QStringLiteral("DATA ")));
  click("1012");
  EXPECT_EQ(button("1012")->text(), QStringLiteral("Start ReadMsg()"));
  EXPECT_EQ(lastLogLine(), QStringLiteral("Stop ReadMsg() at 0.2 sec"));
  // Abort while polling: the polling stops, the caption goes back, the drop ends.
  click("1012");
  click("1013");
  EXPECT_EQ(button("1012")->text(), QStringLiteral("Start ReadMsg()"));
  EXPECT_EQ(lastLogLine(), QStringLiteral("Abort()"));
  EXPECT_TRUE(recorder_->waitEvent(QStringLiteral("drop-aborted"), kWait));
  // The network query sets the location the dialog shows.
  click("1024");
  EXPECT_EQ(lastLogLine(), QStringLiteral("P0query('N') - Bandu network"));
  EXPECT_EQ(view()->DeviceLocation(), 2);
}

// The P1 Configuration dialog: what it shows, what OK keeps and sends (the
// recorder's configured event), and Cancel.
TEST_F(NembiWindow, ProbeConfigurationDialog) {
  open({QStringLiteral("--model"), QStringLiteral("pelio")});
  view()->OnFunctions();
  click("1005");
  QString shown;
  WhenModal<CConfigDlg>({[&](CConfigDlg* dlg) {
                           shown = QStringLiteral("%1|%2|%3|%4|%5")
                                       .arg(Child<QComboBox>(dlg, "1015")->currentText(), Child<QLineEdit>(dlg, "1016")->text(),
                                            Child<QLineEdit>(dlg, "1017")->text(), Child<QLineEdit>(dlg, "1018")->text(),
                                            Child<QLabel>(dlg, "1025")->text());
                           EXPECT_EQ(dlg->windowTitle(), QStringLiteral("P1 Configuration"));
                           QComboBox* probes = Child<QComboBox>(dlg, "1015");
                           probes->setCurrentIndex(probes->findText(QStringLiteral("TESTBOX")));
                           Child<QLineEdit>(dlg, "1016")->setText(QStringLiteral("not a number"));
                           Child<QLineEdit>(dlg, "1017")->setText(QStringLiteral("0.0022"));
                           Child<QLineEdit>(dlg, "1018")->setText(QStringLiteral("1000.4"));
                         },
                         [](CConfigDlg* dlg) { Child<QPushButton>(dlg, "1")->click(); }});
  click("1006");
  EXPECT_EQ(shown, QStringLiteral("DEEPBLUE|6.691|0.00225|760|Device Location:  USB"));
  EXPECT_EQ(lastLogLine(), QStringLiteral("P1Config(\"TB\", 0.00220, 6.691, 1000)"));
  EXPECT_EQ(view()->ProbeTypeIndex(), nembi::probeIndex(QStringLiteral("TB")));
  EXPECT_NEAR(view()->MaxDepth(), 1000.4, 1e-3);
  QString configured;
  ASSERT_TRUE(recorder_->waitEvent(QStringLiteral("configured "), kWait, &configured));
  click("1011");
  click("1011");
  EXPECT_TRUE(view()->LogText().contains(QLatin1String("CONT PELIO TB is set up"))) << view()->LogText().toStdString();

  // Cancel sends nothing and keeps the values; the network query shows in
  // the location line.
  click("1024");
  const QString before = view()->LogText();
  WhenModal<CConfigDlg>({[&](CConfigDlg* dlg) {
                           shown = QStringLiteral("%1|%2|%3").arg(Child<QComboBox>(dlg, "1015")->currentText(),
                                                                  Child<QLineEdit>(dlg, "1018")->text(),
                                                                  Child<QLabel>(dlg, "1025")->text());
                           Child<QLineEdit>(dlg, "1018")->setText(QStringLiteral("5"));
                         },
                         [](CConfigDlg* dlg) { Child<QPushButton>(dlg, "2")->click(); }});
  click("1006");
  EXPECT_EQ(shown, QStringLiteral("TESTBOX|1000|Device Location:  Network"));
  EXPECT_EQ(view()->LogText(), before);
  EXPECT_NEAR(view()->MaxDepth(), 1000.4, 1e-3);
}

// Choosing a probe in the P1 Configuration dialog shows its own standard
// coefficients and rated depth from the profile library's table (a T5 is
// 6.828 / 0.00182 to 1830 m, not Deep Blue's 6.691 / 0.00225 to 760 m); a
// probe without a standard equation empties them and OK waits for both;
// the test box keeps what is shown. Every probe of the table is listed.
TEST(NembiProbeDialog, EachProbeShowsItsOwnCoefficients) {
  CConfigDlg dlg;
  dlg.m_coeffA = QStringLiteral("6.691");
  dlg.m_coeffB = QStringLiteral("0.00225");
  dlg.m_maxDepth = QStringLiteral("760");
  struct Shown {
    QString probe, a, b, max;
  };
  std::vector<Shown> shown;
  QString first;
  WhenModal<CConfigDlg>({[&](CConfigDlg* d) {
                           QComboBox* probes = Child<QComboBox>(d, "1015");
                           first = probes->currentText() + QLatin1Char('|') + Child<QLineEdit>(d, "1016")->text();
                           for (int i = 0; i < probes->count(); ++i) {
                             probes->setCurrentIndex(i);
                             shown.push_back({probes->currentText(), Child<QLineEdit>(d, "1016")->text(),
                                              Child<QLineEdit>(d, "1017")->text(), Child<QLineEdit>(d, "1018")->text()});
                           }
                           // XSV01 has no standard equation: OK waits for the coefficients.
                           probes->setCurrentIndex(probes->findText(QStringLiteral("XSV01")));
                           WhenModal<QMessageBox>({[](QMessageBox* box) { box->accept(); }});
                           Child<QPushButton>(d, "1")->click();
                         },
                         [](CConfigDlg* d) {
                           Child<QLineEdit>(d, "1016")->setText(QStringLiteral("6.472"));
                           Child<QLineEdit>(d, "1017")->setText(QStringLiteral("0.00216"));
                           Child<QPushButton>(d, "1")->click();
                         }});
  ASSERT_EQ(dlg.exec(), QDialog::Accepted);
  // Opened, it shows the view's values, not the listed probe's.
  EXPECT_EQ(first, QStringLiteral("DEEPBLUE|6.691"));
  const auto& table = xbtprofile::Probes();
  ASSERT_EQ(shown.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const xbtprofile::ProbeInfo& p = table[i];
    SCOPED_TRACE(p.name);
    EXPECT_EQ(shown[i].probe, QLatin1String(p.shownName));
    if (p.maxDepth <= 0) continue;  // kept from the probe before
    EXPECT_EQ(shown[i].max, QString::number(p.maxDepth, 'f', 0));
    if (!p.HasEquation()) {
      EXPECT_TRUE(shown[i].a.isEmpty() && shown[i].b.isEmpty());
      continue;
    }
    EXPECT_DOUBLE_EQ(shown[i].a.toDouble(), p.a);
    EXPECT_DOUBLE_EQ(shown[i].b.toDouble(), p.b);
  }
  const auto t5 = std::find_if(shown.begin(), shown.end(), [](const Shown& s) { return s.probe == QLatin1String("T5"); });
  ASSERT_NE(t5, shown.end());
  EXPECT_EQ(t5->a + QLatin1Char(' ') + t5->b + QLatin1Char(' ') + t5->max, QStringLiteral("6.828 0.00182 1830"));
  // OK kept the XSV01 with the coefficients typed, and its rated depth.
  EXPECT_EQ(dlg.m_probeType, nembi::probeIndex(QStringLiteral("XSV01")));
  EXPECT_EQ(dlg.m_coeffA + QLatin1Char(' ') + dlg.m_coeffB + QLatin1Char(' ') + dlg.m_maxDepth,
            QStringLiteral("6.472 0.00216 850"));
}

// The Drop mode through a whole Pelio drop: the status texts on the way,
// every data line in the plot (checked against the recorder's own drop
// log), the last data line shown, and the plot written as PNG.
// The drop begins with a spent canister left in the launcher: "REMOVE
// CANISTER" until it is taken out.
TEST_F(NembiWindow, WholePelioDrop) {
  QTemporaryDir dir;
  const QString dropLog = dir.filePath(QStringLiteral("drops.log"));
  open({QStringLiteral("--model"), QStringLiteral("pelio"), QStringLiteral("--drop-log"), dropLog,
        QStringLiteral("--canister"), QStringLiteral("on")});
  // A short drop: 100 m.
  view()->OnFunctions();
  WhenModal<CConfigDlg>({[](CConfigDlg* dlg) {
                           Child<QLineEdit>(dlg, "1018")->setText(QStringLiteral("100"));
                           Child<QPushButton>(dlg, "1")->click();
                         }});
  click("1006");
  ASSERT_EQ(view()->MaxDepth(), 100.0);
  view()->OnDrop();
  QStringList statuses;
  click("1019");
  EXPECT_TRUE(view()->LogText().contains(QLatin1String("Abort()\r\nP0query() - Pelio usb\r\n")));
  ASSERT_TRUE(PumpUntil([&] { return view()->DropStatus() == QLatin1String("REMOVE CANISTER"); }, kWait))
      << view()->LogText().toStdString();
  ASSERT_TRUE(PumpUntil([&] { return view()->LogText().count(QStringLiteral("CONT Pass canister detected")) >= 2; }, kWait));
  bool ok = false;
  recorder_->control(QStringLiteral("canister off"), &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(PumpUntil(
      [&] {
        const QString s = view()->DropStatus();
        if (statuses.isEmpty() || statuses.last() != s) statuses.append(s);
        return s == QLatin1String("LAUNCHED");
      },
      kWait))
      << view()->LogText().toStdString();
  ASSERT_TRUE(recorder_->waitEvent(QStringLiteral("drop-end"), kWait));
  const auto drops = oxartest::readDropLog(dropLog);
  ASSERT_EQ(drops.size(), 1u);
  // Serial 150: the recorder's first line (its sample 0) gives no data line.
  std::vector<oxartest::LoggedSample> truth;
  for (const auto& l : drops.front())
    if (l.sample >= 1) truth.push_back(l);
  ASSERT_GT(truth.size(), 100u);
  auto* plot = view()->Plot();
  ASSERT_TRUE(PumpUntil([&] { return plot->points().size() >= truth.size(); }, kWait))
      << plot->points().size() << " of " << truth.size();
  ASSERT_EQ(plot->points().size(), truth.size());
  for (std::size_t i = 0; i < truth.size(); ++i) {
    EXPECT_NEAR(plot->points()[i].y(), truth[i].depth, 0.01) << i;
    EXPECT_NEAR(plot->points()[i].x(), truth[i].value, 0.002) << i;
  }
  EXPECT_EQ(statuses.first(), QStringLiteral("REMOVE CANISTER"));
  EXPECT_TRUE(statuses.contains(QStringLiteral("LOAD XBT"))) << statuses.join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(statuses.contains(QStringLiteral("WAIT")) || statuses.contains(QStringLiteral("LAUNCH XBT")))
      << statuses.join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(view()->DataLine().contains(QLatin1String(" metres ")));
  EXPECT_TRUE(view()->DataLine().startsWith(QString::asprintf("%4d", static_cast<int>(truth.size()))));
  EXPECT_TRUE(view()->LogText().contains(QLatin1String("P1Config(\"DEEPBLUE\", 0.00225, 6.691, 100)")));

  const QString png = dir.filePath(QStringLiteral("drop.png"));
  ASSERT_TRUE(view()->SavePlot(png));
  EXPECT_EQ(QImage(png).size(), plot->size());

  // Stop ends it; a new drop starts with an empty plot.
  click("1020");
  EXPECT_EQ(view()->DropStatus(), QStringLiteral("STOPPED"));
  EXPECT_EQ(plot->points().size(), truth.size());
  click("1019");
  EXPECT_TRUE(plot->points().empty());
  EXPECT_EQ(view()->DropStatus(), QString());
}

// The recorder refuses the launch: the library's INFO Error ends the drop.
TEST_F(NembiWindow, DropEndsInErrorWhenTheLaunchFails) {
  open({QStringLiteral("--model"), QStringLiteral("pelio"), QStringLiteral("--launch"), QStringLiteral("fail")});
  view()->OnDrop();
  click("1019");
  ASSERT_TRUE(PumpUntil([&] { return view()->DropStatus() == QLatin1String("ERROR"); }, kWait))
      << view()->LogText().toStdString();
  EXPECT_TRUE(view()->LogText().endsWith(QLatin1String("P5launch()\r\nCONT Fail commence launch\r\nINFO Error\r\n")))
      << view()->LogText().toStdString();
  EXPECT_TRUE(view()->Plot()->points().empty());
}

}  // namespace
