// corvane in this process on the offscreen display: the transmitter groups
// of the Options dialog and the "Communciations Port Setup" dialog driven
// with Qt's test tools, against the document, the transmitter, the settings
// store, TCP clients on loopback and `devsim iridium` on pseudo-terminals.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <thread>

#include "corvane/locks.h"
#include "corvane/serialcomm.h"
#include "corvane/tests/guikit.h"
#include "corvane/tests/kit.h"

namespace {

using corvanetest::choose;
using corvanetest::CorvaneInProcess;
using corvanetest::kKey;
using corvanetest::stored;
using loopclient::Frame;
using loopclient::PumpUntil;
using uidriver::Child;
using uidriver::ClickBox;
using uidriver::WhenModal;

// ---------------------------------------------------------------------------
// Options: the transmitter groups

TEST_F(CorvaneInProcess, OptionsShowTheTransmitterSettingsAndOkStoresThem) {
  // A first run: period 50 %, the switches on, the log off in memory.
  EXPECT_EQ(stored("transmitperiod"), 50u);
  QString period, groups;
  options({[&](COptions* dlg) {
             // Top to bottom.
             auto found = dlg->findChildren<QGroupBox*>();
             std::sort(found.begin(), found.end(), [dlg](QGroupBox* x, QGroupBox* y) {
               return x->mapTo(dlg, QPoint()).y() < y->mapTo(dlg, QPoint()).y();
             });
             for (auto* g : found) groups += g->title() + "|";
             period = Child<QComboBox>(dlg, "1013")->currentText();
             EXPECT_FALSE(Child<QCheckBox>(dlg, "1007")->isChecked());
             EXPECT_TRUE(Child<QCheckBox>(dlg, "1011")->isChecked());
             EXPECT_TRUE(Child<QCheckBox>(dlg, "1016")->isChecked());
             EXPECT_TRUE(Child<QCheckBox>(dlg, "1017")->isChecked());
             EXPECT_FALSE(Child<QCheckBox>(dlg, "1020")->isChecked());
             auto* sbd = Child<QCheckBox>(dlg, "1012");
             EXPECT_TRUE(sbd->isChecked());
             EXPECT_FALSE(sbd->isEnabled());
             EXPECT_FALSE(Child<QComboBox>(dlg, "1014")->isEnabled());
             EXPECT_EQ(Child<QComboBox>(dlg, "1014")->currentText(), QStringLiteral("Not specified"));
             EXPECT_FALSE(Child<QComboBox>(dlg, "1015")->isEnabled());
           },
           [&](COptions* dlg) {
             choose(Child<QComboBox>(dlg, "1013"), QStringLiteral("100%"));
             ClickBox(Child<QCheckBox>(dlg, "1017"));  // Iridium auto find off
             ClickBox(Child<QCheckBox>(dlg, "1020"));  // log on
             ClickBox(Child<QCheckBox>(dlg, "1016"));  // WildCat auto find off
           },
           [&](COptions* dlg) { Child<QPushButton>(dlg, "1")->click(); }});
  EXPECT_EQ(groups, QStringLiteral("ARGOS Modes|Iridium Modes|Data|Diagnostics|"));
  EXPECT_EQ(period, QStringLiteral(" 50%"));
  // In the document, the transmitter (at once) and the settings store.
  EXPECT_EQ(Doc()->m_dTransmitPeriod, 1.0);
  EXPECT_EQ(Tx().m_dTransmitPeriod.load(), 1.0);
  EXPECT_EQ(Doc()->m_bIridiumLog, 1);
  EXPECT_TRUE(Tx().m_SbdLog.Enabled());
  EXPECT_EQ(Tx().m_bIridiumAutoFind.load(), 0);
  EXPECT_EQ(Tx().m_bWildcatAutoFind.load(), 0);
  EXPECT_EQ(Doc()->m_bSwManaged, 1);
  EXPECT_EQ(stored("transmitperiod"), 100u);
  EXPECT_EQ(stored("iridiumlog"), 1u);
  EXPECT_EQ(stored("iridiumautofind"), 0u);
  EXPECT_EQ(stored("wildcatautofind"), 0u);
  EXPECT_EQ(stored("swmanagedmode"), 1u);

  // A new document reads them back; rapid test mode is not stored.
  Doc()->m_bRapidTest = 1;
  ASSERT_TRUE(Doc()->OnNewDocument());
  EXPECT_EQ(Doc()->m_bRapidTest, 0);
  EXPECT_EQ(Doc()->m_dTransmitPeriod, 1.0);
  EXPECT_EQ(Doc()->m_bIridiumAutoFind, 0);
}

TEST_F(CorvaneInProcess, OptionsPeriodShownAndRead) {
  struct Case {
    int percent;         // the document's period
    const char* shown;   // the combo box's text at the start
    const char* typed;   // what the user types instead (nullptr: nothing)
    int after;           // the period afterwards, in percent
  };
  const Case cases[] = {
      {10, " 10 %", nullptr, 10},       // the item that begins with " 10"
      {75, " 75%", nullptr, 75},
      {100, "100%", nullptr, 100},
      {29, " 29", nullptr, 29},         // no item: the text itself, no percent lost to rounding
      {50, " 50%", "33", 33},
      {50, " 50%", "  5 percent", 5},   // the leading number
      {50, " 50%", "fast", 50},         // no number: the period stays
      {50, " 50%", "250", 50},          // more than all: the period stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    Doc()->m_dTransmitPeriod = c.percent / 100.0;
    QString shown;
    options({[&](COptions* dlg) {
      auto* period = Child<QComboBox>(dlg, "1013");
      shown = period->currentText();
      if (c.typed) {
        period->lineEdit()->selectAll();
        QTest::keyClicks(period->lineEdit(), QString::fromLatin1(c.typed));
      }
      Child<QPushButton>(dlg, "1")->click();
    }});
    EXPECT_EQ(shown, QString::fromLatin1(c.shown));
    EXPECT_EQ(Doc()->m_dTransmitPeriod, c.after / 100.0);
    EXPECT_EQ(Tx().m_dTransmitPeriod.load(), c.after / 100.0);
    EXPECT_EQ(stored("transmitperiod"), static_cast<std::uint32_t>(c.after));
  }
}

TEST_F(CorvaneInProcess, OptionsCancelKeepsWhatWasShownUnlessRapidTestReadTheControls) {
  loopclient::Client a(port_), b(port_);
  ASSERT_TRUE(a.Connected() && b.Connected());
  // Both served before the dialog opens.
  for (loopclient::Client* c : {&a, &b}) {
    ASSERT_TRUE(c->Send("RQST", "Status"));
    ASSERT_EQ(c->ReadFrame(), Frame("INFO", "No transmit in progress"));
  }

  // Boxes clicked, then Cancel: nothing taken, nobody told.
  options({[&](COptions* dlg) {
    ClickBox(Child<QCheckBox>(dlg, "1011"));
    ClickBox(Child<QCheckBox>(dlg, "1020"));
    choose(Child<QComboBox>(dlg, "1013"), QStringLiteral(" 25%"));
    Child<QPushButton>(dlg, "2")->click();
  }});
  EXPECT_EQ(Doc()->m_bSwManaged, 1);
  EXPECT_EQ(Doc()->m_bIridiumLog, 0);
  EXPECT_EQ(Doc()->m_dTransmitPeriod, 0.5);

  // Software managed unchecked, then a click on rapid test mode reads every
  // control: Cancel keeps both, and the change of software managed stops
  // the transmission for every client (none is set up, so it failed).
  options({[&](COptions* dlg) {
    ClickBox(Child<QCheckBox>(dlg, "1011"));
    ClickBox(Child<QCheckBox>(dlg, "1007"));
    ClickBox(Child<QCheckBox>(dlg, "1020"));  // after the read: not taken
    Child<QPushButton>(dlg, "2")->click();
  }});
  EXPECT_EQ(Doc()->m_bRapidTest, 1);
  EXPECT_EQ(Tx().m_bRapidTest.load(), 1);
  EXPECT_EQ(Doc()->m_bSwManaged, 0);
  EXPECT_EQ(Tx().m_bSwManaged.load(), 0);
  EXPECT_EQ(Doc()->m_bIridiumLog, 0);
  EXPECT_EQ(stored("swmanagedmode"), 0u);
  for (loopclient::Client* c : {&a, &b}) EXPECT_EQ(c->ReadFrame(), Frame("CONT", "Failed to Stop"));

  // The same setting again: no Stop.
  options({[&](COptions* dlg) { Child<QPushButton>(dlg, "1")->click(); }});
  EXPECT_TRUE(a.FramesFor(300).empty());
}

// ---------------------------------------------------------------------------
// Communciations Port Setup

TEST_F(CorvaneInProcess, PortSetupWithoutAnOpenPortStoresPortAndBaud) {
  app_->MainFrame()->UpdateToolsMenu();
  QAction* serial = app_->MainFrame()->Action(CMainFrame::kToolsProgram);
  EXPECT_EQ(serial->text(), QStringLiteral("&Serial Port"));
  EXPECT_TRUE(serial->isEnabled());

  Tx().m_nComPort = 3;  // no COM3 in this world
  QString caption, info, port, baud;
  portSetup({[&](CInstrumentOptionsDlg* dlg) {
               caption = dlg->windowTitle();
               info = Child<QLabel>(dlg, "1006")->text();
               port = Child<QComboBox>(dlg, "1005")->currentText();
               baud = Child<QComboBox>(dlg, "1003")->currentText();
             },
             [&](CInstrumentOptionsDlg* dlg) {
               choose(Child<QComboBox>(dlg, "1003"), QStringLiteral("9600"));
               Child<QPushButton>(dlg, "1")->click();
             }});
  EXPECT_EQ(caption, QStringLiteral("Communciations Port Setup"));
  EXPECT_EQ(info, QStringLiteral("No COM is currently open for Transmitter\r\n\nCOM3 is NOT available\r\n"));
  EXPECT_EQ(port, QStringLiteral("COM3"));
  EXPECT_EQ(baud, QStringLiteral("4800"));
  EXPECT_EQ(Tx().m_nBaud, 9600);
  EXPECT_EQ(stored("baud"), 9600u);
  QString comport;
  ASSERT_TRUE(plat::Registry::readString(kKey, QStringLiteral("comport"), &comport));
  EXPECT_EQ(comport, QStringLiteral("COM3"));
  EXPECT_FALSE(Tx().MainPort()->IsOpen());
}

TEST_F(CorvaneInProcess, PortSetupMovesAndRetunesTheOpenPort) {
  addModem(QStringLiteral("COM4"));
  addModem(QStringLiteral("COM5"));
  loopclient::Client client(port_);
  ASSERT_TRUE(client.Send("CONT", "Configure IRIDIUM"));
  std::string answer;
  ASSERT_TRUE(PumpUntil([&] {
    answer = client.ReadFrame(100);
    return answer == Frame("CONT", "IRIDIUM is set up") || answer == Frame("CONT", "No hardware detected");
  }, 20000));
  ASSERT_EQ(answer, Frame("CONT", "IRIDIUM is set up"));
  ASSERT_EQ(Tx().MainPort()->PortNumber(), 4);

  // The warning names the open port and its kind; the list opened holds the
  // listed ports; COM5 chosen is free; OK moves the port at the new baud.
  QString info, chosenInfo;
  QStringList items;
  portSetup({[&](CInstrumentOptionsDlg* dlg) {
               info = Child<QLabel>(dlg, "1006")->text();
               auto* list = Child<QComboBox>(dlg, "1005");
               EXPECT_EQ(list->currentText(), QStringLiteral("COM4"));
               choose(list, QStringLiteral("COM5"));
               for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
               chosenInfo = Child<QLabel>(dlg, "1006")->text();
             },
             [&](CInstrumentOptionsDlg* dlg) {
               choose(Child<QComboBox>(dlg, "1003"), QStringLiteral("9600"));
               Child<QPushButton>(dlg, "1")->click();
             }});
  EXPECT_EQ(info, QStringLiteral("WARNING:\r\nCOM4 is currently open\r\nand configured for IRIDIUM\r\n\nSelecting a "
                                 "different COM port or Baud rate\r\nmay affect any currently transmitting data"));
  EXPECT_EQ(items, (QStringList{"COM4", "COM5"}));
  EXPECT_EQ(chosenInfo, QStringLiteral("No COM is currently open for Transmitter\r\n\nCOM5 is available\r\n"));
  EXPECT_EQ(Tx().MainPort()->PortNumber(), 5);
  EXPECT_EQ(Tx().MainPort()->Baud(), 9600);
  EXPECT_EQ(Tx().m_nComPort, 5);
  EXPECT_EQ(Tx().m_strKind, "IRIDIUM");
  // COM4 is free again.
  EXPECT_EQ(CTransmitter::PortAvailable("COM4"),
            "No COM is currently open for Transmitter\r\n\nCOM4 is available\r\n");

  // Another baud only: the port stays open and changes its speed. Choosing
  // the open port itself changes nothing, and Cancel takes no baud.
  portSetup({[&](CInstrumentOptionsDlg* dlg) {
    choose(Child<QComboBox>(dlg, "1003"), QStringLiteral("2400"));
    Child<QPushButton>(dlg, "1")->click();
  }});
  EXPECT_EQ(Tx().MainPort()->PortNumber(), 5);
  EXPECT_EQ(Tx().MainPort()->Baud(), 2400);
  portSetup({[&](CInstrumentOptionsDlg* dlg) {
    choose(Child<QComboBox>(dlg, "1005"), QStringLiteral("COM5"));
    choose(Child<QComboBox>(dlg, "1003"), QStringLiteral("19200"));
    Child<QPushButton>(dlg, "2")->click();
  }});
  EXPECT_EQ(Tx().MainPort()->Baud(), 2400);
  EXPECT_EQ(stored("baud"), 2400u);

  // A port chosen from the list counts even after Cancel.
  portSetup({[&](CInstrumentOptionsDlg* dlg) {
    choose(Child<QComboBox>(dlg, "1005"), QStringLiteral("COM4"));
    Child<QPushButton>(dlg, "2")->click();
  }});
  EXPECT_EQ(Tx().MainPort()->PortNumber(), 4);

  // A port another program holds is not available and cannot be moved to:
  // the main port stays closed, the kind as it was.
  CSerialComm holder;
  ASSERT_TRUE(holder.Open("COM5"));
  portSetup({[&](CInstrumentOptionsDlg* dlg) {
    choose(Child<QComboBox>(dlg, "1005"), QStringLiteral("COM5"));
    chosenInfo = Child<QLabel>(dlg, "1006")->text();
    Child<QPushButton>(dlg, "1")->click();
  }});
  EXPECT_EQ(chosenInfo, QStringLiteral("No COM is currently open for Transmitter\r\n\nCOM5 is NOT available\r\n"));
  EXPECT_FALSE(Tx().MainPort()->IsOpen());
  EXPECT_EQ(Tx().m_nComPort, 5);
  EXPECT_EQ(Tx().m_strKind, "IRIDIUM");
}

// ---------------------------------------------------------------------------
// The transmitter thread's retry rule

// An action the transmitter thread cannot carry out (here: the queue's lock
// not obtained within its 300 ms) is tried once more, after the messages
// already waiting, and then dropped; the next failure gets its second try
// again. The test holds the lock on the host's main thread, whose own
// commands take it again (it is recursive), so only the transmitter thread
// is kept out. A helper thread that starts waiting for the lock after the
// action was posted, and gives up after the same 300 ms, tells the test
// that the thread's try has failed too.
TEST_F(CorvaneInProcess, AFailedActionIsTriedOnceMoreThenDropped) {
  addModem(QStringLiteral("COM1"));
  loopclient::Client client(port_);
  std::vector<std::string> heard;
  const auto waitBody = [&](const std::string& body) {
    return PumpUntil([&] {
      const std::string frame = client.ReadFrame(50);
      if (frame.size() >= 10) heard.push_back(frame.substr(10));
      return !heard.empty() && heard.back() == body;
    }, 30000);
  };
  const auto ask = [&](const char* head, const std::string& body) {
    client.Send(head, body);
    return client.ReadFrame();
  };
  ASSERT_EQ(ask("CONT", "Configure Iridium"), Frame("CONT", "Iridium is set up"));
  ASSERT_EQ(ask("CONT", corvanetest::loadBody("A", "record A of the retry test")), Frame("CONT", "Added to queue"));

  auto queueLock = plat::NamedMutex::create(corvane::kMutexTxQueue);
  ASSERT_TRUE(queueLock);
  // Every 300 ms wait begun now ends after the thread's try begun before.
  const auto outlast = [&](int tries) {
    std::thread waiter([&] {
      auto lock = plat::NamedMutex::create(corvane::kMutexTxQueue);
      for (int i = 0; i < tries; ++i) EXPECT_FALSE(corvane::WaitForMutex(lock.get()));
    });
    waiter.join();
  };

  // Held through both tries: the action is dropped. A mailbox check runs
  // after anything the thread still had waiting; the record never started.
  ASSERT_TRUE(plat::owns(queueLock->wait(0)));
  ASSERT_EQ(ask("CONT", "Transmit current"), Frame("CONT", "Transmit in progress"));
  outlast(3);
  queueLock->release();
  ASSERT_EQ(ask("CONT", "SBD"), Frame("CONT", "Checking for SBD"));
  ASSERT_TRUE(waitBody("Transmitter action: AT+SBDI = NO MESSAGE"));
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "Transmitter action: IridiumAccess = TX_END"), 0);
  heard.clear();
  EXPECT_EQ(ask("RQST", "Status"), Frame("INFO", "Transmit in progress:\r\nQueued:\r\nA"));

  // Held through the first try only: the second one sends the record.
  ASSERT_TRUE(plat::owns(queueLock->wait(0)));
  ASSERT_EQ(ask("CONT", "Transmit current"), Frame("CONT", "Transmit in progress"));
  outlast(1);
  queueLock->release();
  ASSERT_TRUE(waitBody("Transmit finished:\r\nA\r\nNo transmit in progress"));
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "Transmitter action: IridiumAccess = TX_END"), 1);
}

}  // namespace
