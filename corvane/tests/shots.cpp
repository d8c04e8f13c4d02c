// Screenshots of corvane's Options dialog and Communciations Port Setup
// dialog as an operator sees them, for a person to look at: run by
// corvane/screenshots.sh under a virtual X server, with CORVANE_SHOTS_DIR
// naming the folder for the PNG files.
#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <cstdio>

#include "corvane/serialcomm.h"
#include "corvane/tests/guikit.h"

namespace {

using corvanetest::choose;
using loopclient::PumpUntil;
using uidriver::Child;

class Shots : public corvanetest::CorvaneInProcess {
 protected:
  // The window as the X server shows it.
  static void shoot(QWidget* w, const char* name) {
    PumpUntil([] { return false; }, 300);  // let the server draw it
    const QPixmap shot = w->screen()->grabWindow(w->winId());
    const QString path = QDir(qEnvironmentVariable("CORVANE_SHOTS_DIR")).filePath(QString::fromLatin1(name));
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
    std::printf("screenshot %s\n", qPrintable(path));
  }
};

TEST_F(Shots, Options) {
  options({[](COptions* dlg) { shoot(dlg, "corvane-options.png"); },
           [](COptions* dlg) { Child<QPushButton>(dlg, "2")->click(); }});
}

TEST_F(Shots, PortSetup) {
  addModem(QStringLiteral("COM4"));
  addModem(QStringLiteral("COM5"));
  Tx().m_nComPort = 3;
  portSetup({[](CInstrumentOptionsDlg* dlg) { shoot(dlg, "corvane-portsetup-closed.png"); },
             [](CInstrumentOptionsDlg* dlg) {
               choose(Child<QComboBox>(dlg, "1005"), QStringLiteral("COM5"));
               shoot(dlg, "corvane-portsetup-chosen.png");
             },
             [](CInstrumentOptionsDlg* dlg) { Child<QPushButton>(dlg, "2")->click(); }});
  loopclient::Client client(port_);
  ASSERT_TRUE(client.Send("CONT", "Configure IRIDIUM"));
  ASSERT_TRUE(PumpUntil([&] { return Tx().MainPort()->IsOpen(); }, 20000));
  portSetup({[](CInstrumentOptionsDlg* dlg) { shoot(dlg, "corvane-portsetup-open.png"); },
             [](CInstrumentOptionsDlg* dlg) { Child<QPushButton>(dlg, "2")->click(); }});
}

}  // namespace
