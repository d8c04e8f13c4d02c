// colpex's window on the offscreen display, driven with Qt's test tools,
// against corvane (headless, a free port) on the simulated Iridium modem in
// the test's own world. What the server read is checked in its log, what it
// sent in the received-messages pane.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QTest>

#include "colpex/mainframe.h"
#include "colpex/setupdialog.h"
#include "corvane/tests/kit.h"
#include "platform/tests/support/uidriver.h"

namespace {

using loopclient::PumpUntil;
using oxartest::SimProcess;
using oxartest::World;
using uidriver::Child;
using uidriver::WhenModal;

constexpr double kScale = 0.1;

// Fills the set-up dialog and presses OK.
std::function<void(CColpexSetup*)> setUp(int portBase, int channel = 0, const QString& handle = {}) {
  return [=](CColpexSetup* dlg) {
    Child<QSpinBox>(dlg, "1003")->setValue(portBase);
    Child<QSpinBox>(dlg, "1001")->setValue(channel);
    if (!handle.isNull()) Child<QLineEdit>(dlg, "1000")->setText(handle);
    QTest::mouseClick(Child<QPushButton>(dlg, "1"), Qt::LeftButton);
  };
}

// Answers a message box with this text by the button; the text is kept.
std::function<void(QMessageBox*)> answer(QMessageBox::StandardButton button, QString* text = nullptr) {
  return [=](QMessageBox* box) {
    if (text) *text = box->text();
    QTest::mouseClick(box->button(button), Qt::LeftButton);
  };
}

class ColpexWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    modem_ = std::make_unique<SimProcess>(world_, QStringLiteral("iridium"),
                                          QStringList{"--port", "COM1", "--gateway", world_.path("gw")});
    ASSERT_TRUE(modem_->ready());
    server_ = corvanetest::startCorvane(world_);
    ASSERT_TRUE(server_->waitServing()) << server_->errors().toStdString();
    frame_.show();
  }
  void TearDown() override { frame_.Document().Close(); }

  bool connectToServer(const QString& handle = {}) {
    WhenModal<CColpexSetup>({setUp(server_->port() - 5, 5, handle)});
    return frame_.OnFileNew();
  }
  // Types a line into the input pane and presses Enter.
  void type(const QString& line) {
    frame_.InputPane()->setPlainText(line);
    QTest::keyClick(frame_.InputPane(), Qt::Key_Return);
  }
  QString pane() const { return frame_.ReceivedPane()->toPlainText(); }
  bool paneHas(const QString& part, int ms = 30000) {
    return PumpUntil([&] { return pane().contains(part); }, ms);
  }

  World world_{kScale, QStringLiteral("colpex")};
  std::unique_ptr<SimProcess> modem_;
  std::unique_ptr<oxartest::ServerProcess> server_;
  CColpexFrame frame_;
};

TEST(ColpexSetup, DefaultsAndLimits) {
  CColpexSetup dlg;
  EXPECT_EQ(dlg.objectName(), QStringLiteral("130"));
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Colpex Setup"));
  auto* base = Child<QSpinBox>(&dlg, "1003");
  auto* channel = Child<QSpinBox>(&dlg, "1001");
  auto* handle = Child<QLineEdit>(&dlg, "1000");
  auto* server = Child<QLineEdit>(&dlg, "1002");
  EXPECT_EQ(base->value(), 58296);
  EXPECT_EQ(channel->value(), 0);
  EXPECT_EQ(handle->text(), QString());
  EXPECT_EQ(server->text(), QStringLiteral("localhost"));
  EXPECT_EQ(handle->maxLength(), 50);
  EXPECT_EQ(server->maxLength(), 255);
  // Typed values: what the box keeps stays within its limits.
  dlg.show();
  struct Case {
    QSpinBox* box;
    int start;
    const char* typed;
    int kept;
  };
  for (const Case& c : {Case{base, 58296, "699", 58296}, Case{base, 58296, "65536", 6553},
                        Case{base, 58296, "700", 700}, Case{base, 700, "65535", 65535},
                        Case{channel, 0, "100", 10}, Case{channel, 0, "99", 99}}) {
    c.box->setValue(c.start);
    c.box->selectAll();
    QTest::keyClicks(c.box, QString::fromLatin1(c.typed));
    c.box->interpretText();
    EXPECT_EQ(c.box->value(), c.kept) << c.typed;
  }
  QTest::keyClicks(handle, QString(60, QLatin1Char('h')));
  EXPECT_EQ(handle->text().size(), 50);
}

TEST_F(ColpexWindow, MenusToolbarAndPanes) {
  struct Item {
    int id;
    const char* text;
  };
  for (const Item& i : {Item{57600, "&New"}, Item{57603, "&Save"}, Item{57665, "E&xit"}, Item{32777, "&Normal"},
                        Item{32778, "&Send File"}, Item{57664, "&About Colpex"}, Item{59392, "&Toolbar"},
                        Item{59393, "&Status Bar"}}) {
    QAction* a = frame_.Action(i.id);
    ASSERT_NE(a, nullptr) << i.id;
    EXPECT_EQ(a->text(), QString::fromLatin1(i.text)) << i.id;
  }
  EXPECT_TRUE(frame_.Action(32777)->isChecked());
  // View: the toolbar and the status bar come and go.
  auto* toolbar = frame_.findChild<QToolBar*>(QStringLiteral("toolbar"));
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(toolbar->actions().size(), 4);  // New, Save, a separator, About
  for (int id : {59392, 59393}) {
    QWidget* bar = id == 59392 ? static_cast<QWidget*>(toolbar) : frame_.statusBar();
    EXPECT_TRUE(bar->isVisible()) << id;
    frame_.Action(id)->trigger();
    EXPECT_FALSE(bar->isVisible()) << id;
    frame_.Action(id)->trigger();
    EXPECT_TRUE(bar->isVisible()) << id;
  }
  EXPECT_EQ(frame_.Action(57600)->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
  EXPECT_EQ(frame_.Action(57603)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
  EXPECT_TRUE(frame_.ReceivedPane()->isReadOnly());
  EXPECT_FALSE(frame_.InputPane()->isReadOnly());
  EXPECT_EQ(frame_.InputPane()->height(), CColpexFrame::kInputHeight);
  EXPECT_GT(frame_.ReceivedPane()->height(), frame_.InputPane()->height());
  EXPECT_LT(frame_.ReceivedPane()->geometry().bottom(), frame_.InputPane()->geometry().top());
}

TEST_F(ColpexWindow, TypedLinesReachCorvaneAndItsAnswersShowRaw) {
  ASSERT_TRUE(connectToServer(QStringLiteral("bench")));
  EXPECT_EQ(frame_.Document().m_strHandle, QStringLiteral("bench"));

  type(QStringLiteral("RQST status"));
  ASSERT_TRUE(paneHas(QStringLiteral("INFO0023\nNo transmit in progress\n")));
  EXPECT_TRUE(server_->waitLogLine(QStringLiteral("Message Head \"RQST\", Message \" status\"")));
  EXPECT_TRUE(frame_.InputPane()->toPlainText().isEmpty());

  // A held Enter key sends nothing more.
  frame_.InputPane()->setPlainText(QStringLiteral("RQST status"));
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(frame_.InputPane(), &held);
  EXPECT_EQ(frame_.Document().SentCount(), 1);
  EXPECT_EQ(frame_.InputPane()->toPlainText(), QStringLiteral("RQST status"));
  frame_.InputPane()->clear();

  type(QStringLiteral("CONT Configure Iridium"));
  ASSERT_TRUE(paneHas(QStringLiteral("CONT0017\nIridium is set up\n")));
  // The line CONT alone: a blank body, an unknown command.
  type(QStringLiteral("CONT"));
  ASSERT_TRUE(paneHas(QStringLiteral("CONT0015\nUnknown Message\n")));
  // Escapes: a Load of one record.
  type(QStringLiteral("CONT Load\\r\\n2\\r\\ntyped\\r\\n0123456789abcdef"));
  ASSERT_TRUE(paneHas(QStringLiteral("CONT0014\nAdded to queue\n")));
  type(QStringLiteral("RQST status"));
  ASSERT_TRUE(paneHas(QStringLiteral("INFO0037\nTransmit in progress:\nQueued:\ntyped\n")));

  // Test mode: lines are numbered and sent unchanged; the fifth line sent.
  frame_.Action(CColpexFrame::kToolsNormal)->trigger();
  EXPECT_FALSE(frame_.Action(CColpexFrame::kToolsNormal)->isChecked());
  type(QStringLiteral("hi"));
  EXPECT_TRUE(server_->waitLogLine(QStringLiteral("Message Head \"INFO\", Message \"1: message number <6>\"")));
  ASSERT_TRUE(paneHas(QStringLiteral("INFO0020\nUnknown Message Head\n")));
  frame_.Action(CColpexFrame::kToolsNormal)->trigger();
  EXPECT_TRUE(frame_.Action(CColpexFrame::kToolsNormal)->isChecked());

  // The record goes ashore; the reports come as they are sent.
  type(QStringLiteral("CONT Transmit current"));
  ASSERT_TRUE(paneHas(QStringLiteral("INFO0050\nTransmit finished:\ntyped\nNo transmit in progress")));
  EXPECT_TRUE(pane().contains(QStringLiteral("INFO0032\nTransmitter action: AT+SBDI = OK")));
  const auto ashore = corvanetest::gatewayMessages(world_.path("gw"));
  ASSERT_EQ(ashore.size(), 1u);
  EXPECT_EQ(ashore[0].substr(5), "0123456789abcdef");
}

TEST_F(ColpexWindow, SendFileWarnsOfTheSbdMessagesAndLoadsTheText) {
  ASSERT_TRUE(connectToServer());
  type(QStringLiteral("CONT Configure Iridium"));
  ASSERT_TRUE(paneHas(QStringLiteral("Iridium is set up")));
  std::string text;
  for (int i = 0; text.size() < 670; ++i) text += "line " + std::to_string(i) + "\r\n";
  text.resize(670);
  QFile file(world_.path("report.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.data(), static_cast<qint64>(text.size()));
  file.close();

  // Cancel at the warning: nothing is sent.
  QString warning;
  const auto choose = [&](QFileDialog* dlg) {
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Open a Text file to Send"));
    dlg->selectFile(file.fileName());
    static_cast<QDialog*>(dlg)->accept();
    WhenModal<QMessageBox>({answer(QMessageBox::Cancel, &warning)});
  };
  WhenModal<QFileDialog>({choose});
  frame_.OnSendFile();
  EXPECT_EQ(warning, QStringLiteral("report.txt requires 3 Iridium sbd messages\nContinue?"));
  // Of a longer file only the first 6000 bytes are read: 18 messages.
  QFile big(world_.path("big.txt"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.write(QByteArray(8000, 'b'));
  big.close();
  WhenModal<QFileDialog>({[&](QFileDialog* dlg) {
    dlg->selectFile(big.fileName());
    static_cast<QDialog*>(dlg)->accept();
    WhenModal<QMessageBox>({answer(QMessageBox::Cancel, &warning)});
  }});
  frame_.OnSendFile();
  EXPECT_EQ(warning, QStringLiteral("big.txt requires 18 Iridium sbd messages\nContinue?"));
  EXPECT_EQ(server_->countLines(QStringLiteral("Message Head \"CONT\", Message \" Load")), 0);

  // OK: one record labelled "message", cut into two SBD messages by corvane.
  warning.clear();
  WhenModal<QFileDialog>({[&](QFileDialog* dlg) {
    dlg->selectFile(file.fileName());
    static_cast<QDialog*>(dlg)->accept();
    WhenModal<QMessageBox>({answer(QMessageBox::Ok, &warning)});
  }});
  frame_.OnSendFile();
  EXPECT_FALSE(warning.isEmpty());
  ASSERT_TRUE(paneHas(QStringLiteral("CONT0014\nAdded to queue\n")));
  type(QStringLiteral("CONT Transmit current"));
  ASSERT_TRUE(paneHas(QStringLiteral("Transmit finished:\nmessage\nNo transmit in progress")));
  const auto ashore = corvanetest::gatewayMessages(world_.path("gw"));
  ASSERT_EQ(ashore.size(), 2u);
  EXPECT_EQ(ashore[0].substr(5) + ashore[1].substr(5), text);

  // A short file goes without a question.
  QFile small(world_.path("small.txt"));
  ASSERT_TRUE(small.open(QIODevice::WriteOnly));
  small.write("twenty bytes of text");
  small.close();
  WhenModal<QFileDialog>({[&](QFileDialog* dlg) {
    dlg->selectFile(small.fileName());
    static_cast<QDialog*>(dlg)->accept();
  }});
  frame_.OnSendFile();
  ASSERT_TRUE(PumpUntil([&] { return pane().count(QStringLiteral("CONT0014\nAdded to queue\n")) == 2; }));
  EXPECT_EQ(server_->countLines(QStringLiteral("Message Head \"CONT\", Message \" Load")), 2);
}

TEST_F(ColpexWindow, SaveWritesTheReceivedMessages) {
  ASSERT_TRUE(connectToServer());
  type(QStringLiteral("RQST Config query"));
  ASSERT_TRUE(paneHas(QStringLiteral("INFO0004\nNONE\n")));
  const QString path = world_.path("saved.txt");
  WhenModal<QFileDialog>({[&](QFileDialog* dlg) {
    dlg->selectFile(path);
    static_cast<QDialog*>(dlg)->accept();
  }});
  frame_.OnFileSave();
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromLatin1(saved.readAll()), pane());
  EXPECT_TRUE(pane().startsWith(QStringLiteral("INFO0004\nNONE\n")));
}

TEST_F(ColpexWindow, ConnectFailuresAskAndNewConnectsAgain) {
  const int nobody = loopclient::FreePort();
  QString first, again, other;
  // Refused: try again (Yes), refused again (No), a different address (No).
  WhenModal<CColpexSetup>({[&](CColpexSetup* dlg) {
    setUp(nobody)(dlg);
    WhenModal<QMessageBox>({[&](QMessageBox* box) {
      first = box->text();
      answer(QMessageBox::Yes)(box);
      WhenModal<QMessageBox>({[&](QMessageBox* box2) {
        again = box2->text();
        answer(QMessageBox::No)(box2);
        WhenModal<QMessageBox>({answer(QMessageBox::No, &other)});
      }});
    }});
  }});
  EXPECT_FALSE(frame_.OnFileNew());
  EXPECT_EQ(first, QStringLiteral("Failed to connect to server\nTry again?"));
  EXPECT_EQ(again, first);
  EXPECT_EQ(other, QStringLiteral("Would you like to try a different address?"));
  EXPECT_FALSE(frame_.Document().Connected());

  // A different address (Yes), and the set-up again: the server.
  WhenModal<CColpexSetup>({[&](CColpexSetup* dlg) {
    setUp(nobody)(dlg);
    WhenModal<QMessageBox>({[&](QMessageBox* box) {
      answer(QMessageBox::No)(box);
      WhenModal<QMessageBox>({[&](QMessageBox* box2) {
        answer(QMessageBox::Yes)(box2);
        WhenModal<CColpexSetup>({setUp(server_->port())});
      }});
    }});
  }});
  ASSERT_TRUE(frame_.OnFileNew());
  type(QStringLiteral("RQST status"));
  ASSERT_TRUE(paneHas(QStringLiteral("No transmit in progress")));

  // Cancel in the set-up: no connection, the pane emptied.
  WhenModal<CColpexSetup>({[](CColpexSetup* dlg) { dlg->reject(); }});
  EXPECT_FALSE(frame_.OnFileNew());
  EXPECT_FALSE(frame_.Document().Connected());
  EXPECT_TRUE(pane().isEmpty());
}

// Pointed at sondrel: the pane says what answered, then the questions of a
// refused connection.
TEST_F(ColpexWindow, AnotherServerIsNamedAndCountsAsRefused) {
  oxartest::ServerProcess sondrel(world_, oxartest::buildFile("bin/sondrel"), QStringLiteral("Sondrel.lck"),
                                  QStringLiteral("Sondrel"));
  sondrel.start();
  ASSERT_TRUE(sondrel.waitServing()) << sondrel.errors().toStdString();
  QString first, said;
  WhenModal<CColpexSetup>({[&](CColpexSetup* dlg) {
    setUp(sondrel.port())(dlg);
    WhenModal<QMessageBox>({[&](QMessageBox* box) {
      first = box->text();
      said = pane();
      answer(QMessageBox::No)(box);
      WhenModal<QMessageBox>({answer(QMessageBox::No)});
    }});
  }});
  EXPECT_FALSE(frame_.OnFileNew());
  EXPECT_EQ(first, QStringLiteral("Failed to connect to server\nTry again?"));
  EXPECT_EQ(said, QStringLiteral("port %1 is sondrel, not corvane\n").arg(sondrel.port()));
  EXPECT_FALSE(frame_.Document().Connected());
}

TEST_F(ColpexWindow, AfterTheServerHasGoneLinesAreNotSentUntilNew) {
  ASSERT_TRUE(connectToServer());
  type(QStringLiteral("CONT Shutdown"));
  ASSERT_TRUE(paneHas(QStringLiteral("CONT0017\nAbout to shutdown\n")));
  ASSERT_TRUE(server_->waitExit());
  ASSERT_TRUE(PumpUntil([&] { return !frame_.Document().Connected(); }));
  type(QStringLiteral("RQST status"));
  ASSERT_TRUE(paneHas(QStringLiteral("Server has reset the connection")));
  EXPECT_FALSE(frame_.Document().CanSend());
  const QString before = pane();
  type(QStringLiteral("RQST status"));
  QTest::qWait(0);
  EXPECT_EQ(pane(), before);
  EXPECT_EQ(frame_.Document().SentCount(), 3);

  // A new corvane and File > New: sending again.
  QFile::remove(world_.lockFile(QStringLiteral("Corvane.lck")));
  server_ = corvanetest::startCorvane(world_);
  ASSERT_TRUE(server_->waitServing());
  ASSERT_TRUE(connectToServer());
  type(QStringLiteral("RQST status"));
  ASSERT_TRUE(paneHas(QStringLiteral("INFO0023\nNo transmit in progress\n")));
}

}  // namespace
