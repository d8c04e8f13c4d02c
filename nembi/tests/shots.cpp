// Screenshots of nembi's three modes and the P1 Configuration dialog as an
// operator sees them, for a person to look at: run by nembi/screenshots.sh
// under a virtual X server, with NEMBI_SHOTS_DIR naming the folder for the
// PNG files. Each shot is taken once the window shows what it is about.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>

#include "nembi/configdlg.h"
#include "profileplot/profileplot.h"
#include "windowkit.h"

namespace {

using loopclient::PumpUntil;
using uidriver::Child;
using uidriver::WhenModal;
using nembitest::kWait;

class Shots : public nembitest::NembiWindow {
 protected:
  // The window as the X server shows it.
  void shoot(QWidget* w, const char* name) {
    PumpUntil([] { return false; }, 300);  // let the server draw it
    const QPixmap shot = w->screen()->grabWindow(w->winId());
    const QString path = QDir(qEnvironmentVariable("NEMBI_SHOTS_DIR")).filePath(QString::fromLatin1(name));
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
    std::printf("screenshot %s\n", qPrintable(path));
  }
};

TEST_F(Shots, IpManagementWithTheSettingsRead) {
  open({QStringLiteral("--model"), QStringLiteral("bandu")});
  shoot(frame_.get(), "nembi-ip-start.png");
  click("1023");
  click("1025");
  click("1025");
  ASSERT_TRUE(waitState(3));
  click("1025");
  ASSERT_TRUE(PumpUntil([&] { return Child<QLabel>(view(), "1042")->text().startsWith(QLatin1String("Current")); }, kWait));
  Child<QLineEdit>(view(), "1041")->setText(QStringLiteral("10.1.2.3"));
  shoot(frame_.get(), "nembi-ip-settings.png");
}

TEST_F(Shots, FunctionsAndTheProbeDialog) {
  open({QStringLiteral("--model"), QStringLiteral("pelio"), QStringLiteral("--insert-delay"), QStringLiteral("0")});
  view()->OnFunctions();
  for (const char* id : {"1005", "1011", "1003", "1011", "1001", "1011"}) click(id);
  shoot(frame_.get(), "nembi-functions.png");
  WhenModal<CConfigDlg>({[&](CConfigDlg* dlg) { shoot(dlg, "nembi-p1-configuration.png"); },
                         [](CConfigDlg* dlg) { dlg->reject(); }});
  click("1006");
}

TEST_F(Shots, DropWithItsPlot) {
  open({QStringLiteral("--model"), QStringLiteral("pelio")});
  view()->OnFunctions();
  WhenModal<CConfigDlg>({[](CConfigDlg* dlg) {
    Child<QLineEdit>(dlg, "1018")->setText(QStringLiteral("300"));
    dlg->accept();
  }});
  click("1006");
  view()->OnDrop();
  click("1019");
  ASSERT_TRUE(recorder_->waitEvent(QStringLiteral("drop-end"), 120000));
  ASSERT_TRUE(PumpUntil([&] { return view()->Plot()->points().size() > 400; }, kWait));
  PumpUntil([] { return false; }, 1000);
  shoot(frame_.get(), "nembi-drop.png");
}

}  // namespace
