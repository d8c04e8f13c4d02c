// The framework in this process on the offscreen display: the dialogs and
// menus driven with Qt's test tools, clients on real TCP sockets.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTest>

#include "hostfw/consoledlg.h"
#include "hostfw/mainframe.h"
#include "hostfw/options.h"
#include "hostfw/tamselapp.h"
#include "hostfw/tamselview.h"
#include "platform/settings.h"
#include "platform/timing.h"
#include "testdoc.h"
#include "testkit.h"

namespace {

using hostfwtest::Client;
using hostfwtest::Frame;
using hostfwtest::PumpUntil;
using hostfwtest::WhenModal;

using uidriver::Child;
using uidriver::ClickBox;

// Steps on the Options dialog: S and C click the server and controller test
// mode boxes, D and U move the format's choice down and up.
void Play(COptions* dlg, const std::string& steps) {
  for (char step : steps) {
    switch (step) {
      case 'S': ClickBox(Child<QCheckBox>(dlg, "1000")); break;
      case 'C': ClickBox(Child<QCheckBox>(dlg, "1008")); break;
      case 'D': QTest::keyClick(Child<QComboBox>(dlg, "1009"), Qt::Key_Down); break;
      case 'U': QTest::keyClick(Child<QComboBox>(dlg, "1009"), Qt::Key_Up); break;
      default: ADD_FAILURE() << "unknown step " << step;
    }
  }
}

// ---------------------------------------------------------------------------
// Options dialog

struct OptionsCase {
  const char* name;
  const char* format;  // the document's values when the dialog opens
  int server;
  int controller;
  const char* steps;
  const char* shown;  // the format shown after the steps, and kept by OK
  int serverAfter;
  int controllerAfter;
};

class OptionsRules : public ::testing::TestWithParam<std::tuple<hostfw::OptionsLayout, OptionsCase>> {};

TEST_P(OptionsRules, TestModesHoldTheFormatAtAscii) {
  const auto& [layout, c] = GetParam();
  COptions dlg(layout);
  dlg.m_strMsgFormat = QString::fromLatin1(c.format);
  dlg.m_bServerTestMode = c.server;
  dlg.m_bControllerTestMode = c.controller;
  dlg.show();
  Play(&dlg, c.steps);
  EXPECT_EQ(Child<QComboBox>(&dlg, "1009")->currentText(), QString::fromLatin1(c.shown));
  Child<QPushButton>(&dlg, "1")->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_strMsgFormat, QString::fromLatin1(c.shown));
  EXPECT_EQ(dlg.m_bServerTestMode, c.serverAfter);
  EXPECT_EQ(dlg.m_bControllerTestMode, c.controllerAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsRules,
    ::testing::Combine(
        ::testing::Values(hostfw::OptionsLayout::ServerOnly, hostfw::OptionsLayout::Grouped),
        ::testing::Values(OptionsCase{"BinaryUndoneInServerTestMode", "ASCII", 1, 0, "D", "ASCII", 1, 0},
                          OptionsCase{"BinaryUndoneInControllerTestMode", "ASCII", 0, 1, "D", "ASCII", 0, 1},
                          OptionsCase{"CheckingATestModePutsAsciiBack", "Binary", 0, 0, "C", "ASCII", 0, 1},
                          OptionsCase{"UncheckingATestModePutsAsciiBack", "Binary", 1, 0, "S", "ASCII", 0, 0},
                          OptionsCase{"FreeWithoutTestModes", "ASCII", 0, 0, "D", "Binary", 0, 0},
                          OptionsCase{"FreeAgainAfterUnchecking", "ASCII", 0, 1, "CD", "Binary", 0, 0},
                          OptionsCase{"BackToAscii", "Binary", 0, 0, "U", "ASCII", 0, 0})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) == hostfw::OptionsLayout::Grouped ? "Grouped_" : "ServerOnly_") +
             std::get<1>(info.param).name;
    });

struct CloseCase {
  const char* name;
  const char* rules;
  const char* steps;
  char close;  // E Escape, C the Cancel button, O the OK button
  const char* format;
  int server;
};

class OptionsClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(OptionsClose, TheDocumentTakesWhatTheLastReadOfTheControlsFound) {
  const CloseCase& c = GetParam();
  CTamselDoc doc(hostfw::TestValues(QString::fromLatin1(c.rules)));
  WhenModal<COptions>({[&](COptions* dlg) {
    Play(dlg, c.steps);
    if (c.close == 'E') QTest::keyClick(dlg, Qt::Key_Escape);
    if (c.close == 'C') Child<QPushButton>(dlg, "2")->click();
    if (c.close == 'O') Child<QPushButton>(dlg, "1")->click();
  }});
  doc.OnOptions();
  EXPECT_EQ(doc.m_strMsgFormat, QString::fromLatin1(c.format));
  EXPECT_EQ(doc.m_bServerTestMode, c.server);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsClose,
    ::testing::Values(
        // A click on a test mode box reads the controls: Cancel keeps it.
        CloseCase{"ClickThenEscape", "sondrel", "S", 'E', "ASCII", 1},
        CloseCase{"ClickThenCancel", "corvane", "S", 'C', "ASCII", 1},
        // So does a change of the format.
        CloseCase{"FormatThenEscape", "sondrel", "D", 'E', "Binary", 0},
        CloseCase{"NothingThenCancel", "corvane", "", 'C', "ASCII", 0},
        CloseCase{"FormatThenOk", "sondrel", "D", 'O', "Binary", 0}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The whole framework in this process

class InProcess : public ::testing::Test {
 protected:
  void Start(const char* rules = "sondrel") {
    plat::setTimeScale(0.05);
    hostfw::StartOptions options;
    options.port = hostfwtest::FreePort();
    port_ = options.port;
    app_ = std::make_unique<CTamselApp>(hostfw::TestValues(QString::fromLatin1(rules)), options,
                                        [](const hostfw::ProgramValues& v) {
                                          return std::unique_ptr<CTamselDocBase>(new CTamselDoc(v));
                                        });
    ASSERT_TRUE(app_->InitInstance());
    ASSERT_TRUE(PumpUntil([&] { return app_->View()->m_nServerStatus == 1; }));
  }
  void TearDown() override {
    app_.reset();
    plat::setTimeScale(1.0);
  }
  CTamselDoc* Doc() { return static_cast<CTamselDoc*>(app_->Document()); }
  CTamselView* View() { return app_->View(); }
  CMainFrame* Frame_() { return app_->MainFrame(); }
  QString Log() { return View()->LogText(); }

  std::unique_ptr<CTamselApp> app_;
  int port_ = 0;
};

TEST_F(InProcess, BinaryFormatEchoesTheBodyInHexadecimalBeforeTheAnswer) {
  Start();
  WhenModal<COptions>({[](COptions* dlg) { Play(dlg, "D"); }, [](COptions* dlg) { Child<QPushButton>(dlg, "1")->click(); }});
  Frame_()->Action(CMainFrame::kToolsOptions)->trigger();
  ASSERT_EQ(Doc()->m_strMsgFormat, QStringLiteral("Binary"));

  Client c(port_);
  c.Send(Frame("RQST", "AB"));
  EXPECT_EQ(c.ReadFrame(), "CBIN0006\r\n41 42 ");
  EXPECT_EQ(c.ReadFrame(), Frame("RQST", "Answer to AB"));
  EXPECT_TRUE(Log().contains(QStringLiteral("From Client 1: Message Head \"RQST\", binary Message \"41 42 \"\r\n"
                                            "To Client 1: Message Head \"CBIN\", Message \"41 42 \"\r\n")))
      << Log().toStdString();

  // 3333 bytes fill the length field; one more cannot be echoed and is
  // answered with the error frame instead.
  const std::string fits(3333, 'y'), over(3334, 'z');
  c.Send(Frame("RQST", fits));
  const std::string echo = c.ReadFrame();
  EXPECT_EQ(echo.substr(0, 10), "CBIN9999\r\n");
  EXPECT_EQ(echo.size(), 10009u);
  EXPECT_EQ(c.ReadFrame(), Frame("RQST", "Answer to " + fits));
  c.Send(Frame("RQST", over));
  EXPECT_EQ(c.ReadFrame(), "INFO0005\r\nError");
  EXPECT_EQ(c.ReadFrame(), Frame("RQST", "Answer to " + over));
}

struct ConsoleCase {
  const char* name;
  // Makes the hide-after choice in the open console.
  void (*choose)(QComboBox*);
  int refreshStateAfter;
  int hideAfter;
  const char* shownNext;
};

class Console : public InProcess, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(Console, ShowsTheServerAndKeepsTheHideAfterChoice) {
  const ConsoleCase& c = GetParam();
  Start();
  Client one(port_);
  for (int i = 0; i < 3; ++i) ASSERT_FALSE((one.Send(Frame("RQST", "a")), one.ReadFrame()).empty());
  Client two(port_);
  ASSERT_FALSE((two.Send(Frame("RQST", "b")), two.ReadFrame()).empty());

  bool closed = false;
  WhenModal<CConsoleDlg>({
      [&](CConsoleDlg* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Instrument Server Activity"));
        EXPECT_EQ(Child<QComboBox>(dlg, "1001")->currentText(), QStringLiteral("20 sec"));
        EXPECT_EQ(Child<QLabel>(dlg, "1013")->text(), QStringLiteral("Hostfwtest"));
        EXPECT_EQ(Child<QLabel>(dlg, "1004")->text(), QString::asprintf("%5d", port_));
        EXPECT_EQ(Child<QLabel>(dlg, "1005")->text(), QStringLiteral("    2"));
        EXPECT_EQ(Child<QLabel>(dlg, "1006")->text(), QStringLiteral("    0"));
        EXPECT_EQ(Child<QLineEdit>(dlg, "1002")->text(),
                  QStringLiteral("Client   \tStart Time\tMessages From\t\tMessages To"));
        const QStringList rows = Child<QPlainTextEdit>(dlg, "1003")->toPlainText().split('\n');
        ASSERT_EQ(rows.size(), 2);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^client  1\\t  \\d\\d:\\d\\d:\\d\\d\\t {9}3\\t\\t\\t {6}3$"))
                        .match(rows[0]).hasMatch()) << rows[0].toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^client  2\\t  \\d\\d:\\d\\d:\\d\\d\\t {9}1\\t\\t\\t {6}1$"))
                        .match(rows[1]).hasMatch()) << rows[1].toStdString();
        EXPECT_EQ(dlg->RefreshState(), CConsoleDlg::kRefreshOnTimer);
        c.choose(Child<QComboBox>(dlg, "1001"));
      },
      [&](CConsoleDlg* dlg) {
        QCoreApplication::sendPostedEvents(dlg);  // what the list's closing left to do
        EXPECT_EQ(dlg->RefreshState(), c.refreshStateAfter);
        Child<QPushButton>(dlg, "1")->click();
        closed = true;
      }});
  View()->post(CTamselView::kMsgTrayNotify, CTamselView::kTrayIconId, CTamselView::kLeftDoubleClick);
  ASSERT_TRUE(PumpUntil([&] { return closed && !View()->m_bConsoleOpen; }));
  EXPECT_EQ(View()->m_nHideAfter, c.hideAfter);

  // The main window is shown, and goes again after the chosen time (no
  // tray here: it is minimised).
  EXPECT_TRUE(Frame_()->isVisible());
  EXPECT_FALSE(Frame_()->isMinimized());
  if (c.hideAfter <= 20) {
    EXPECT_TRUE(PumpUntil([&] { return Frame_()->isMinimized(); }, 3000));
  } else {
    // Nothing will hide it: no hide timer runs (stopping one that does not
    // run gives false).
    EXPECT_FALSE(View()->killTimer(CTamselView::kTimerHide));
    EXPECT_FALSE(Frame_()->isMinimized());
  }

  // The next console starts from the choice.
  QString shown;
  WhenModal<CConsoleDlg>({[&](CConsoleDlg* dlg) {
    shown = Child<QComboBox>(dlg, "1001")->currentText();
    QTest::keyClick(dlg, Qt::Key_Escape);
  }});
  View()->OnCommand(CTamselView::kCmdConsole);
  EXPECT_EQ(shown, QString::fromLatin1(c.shownNext));
}

void ChooseFromList(QComboBox* combo, int index) {
  // As the list does it: it closes, then reports the choice.
  combo->showPopup();
  combo->setCurrentIndex(index);
  combo->hidePopup();
  emit combo->activated(index);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Console,
    ::testing::Values(
        ConsoleCase{"Choose10Seconds", [](QComboBox* b) { ChooseFromList(b, 1); }, CConsoleDlg::kRefreshPaused, 10,
                    "10 sec"},
        ConsoleCase{"ChooseNever", [](QComboBox* b) { ChooseFromList(b, 3); }, CConsoleDlg::kRefreshPaused, 120,
                    "never"},
        ConsoleCase{"Type15",
                    [](QComboBox* b) {
                      b->lineEdit()->selectAll();
                      QTest::keyClicks(b->lineEdit(), QStringLiteral("15"));
                    },
                    CConsoleDlg::kRefreshOnTimer, 15, "15 sec"},
        ConsoleCase{"ListClosedWithoutChoice",
                    [](QComboBox* b) {
                      b->showPopup();
                      b->hidePopup();
                    },
                    CConsoleDlg::kRefreshOnTimer, 20, "20 sec"}),
    [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

class MainWindow : public InProcess, public ::testing::WithParamInterface<const char*> {
 protected:
  bool Recorder() const { return std::string(GetParam()) == "sondrel"; }
};

TEST_P(MainWindow, WithoutATrayItIsShownWithTheTraysCommands) {
  Start(GetParam());
  EXPECT_FALSE(app_->HasTrayIcon());  // the offscreen display has no tray
  EXPECT_TRUE(Frame_()->isVisible());
  EXPECT_EQ(Frame_()->windowTitle(), QStringLiteral("Untitled - Hostfwtest"));

  auto* icons = Frame_()->findChild<QMenu*>(QStringLiteral("IconMenu"));
  ASSERT_NE(icons, nullptr);
  QStringList texts;
  for (QAction* a : icons->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(texts, QStringList({"&Console", "&Show Window", "&Hide Window", "-", "&About", "&Exit"}));

  // Tools: the program's entry, Options, and what the program does not handle disabled.
  Frame_()->UpdateToolsMenu();
  EXPECT_EQ(Frame_()->Action(CMainFrame::kToolsProgram)->text(), QStringLiteral("&Instrument"));
  EXPECT_TRUE(Frame_()->Action(CMainFrame::kToolsProgram)->isEnabled());
  EXPECT_FALSE(Frame_()->Action(CMainFrame::kToolsGetStatus)->isEnabled());
  EXPECT_EQ(Frame_()->Action(CMainFrame::kToolsCountTimeStamp)->isEnabled(), Recorder());
  EXPECT_EQ(Frame_()->Action(CMainFrame::kToolsCountTimeStamp)->isChecked(), !Recorder());
  EXPECT_EQ(Frame_()->Action(CMainFrame::kAppAbout)->text(), QStringLiteral("&About Sondrel..."));
  Frame_()->Action(CMainFrame::kToolsProgram)->trigger();
  EXPECT_TRUE(Log().endsWith(QStringLiteral("Tools command 32776\r\n")));
  EXPECT_TRUE(PumpUntil([&] { return Doc()->m_nReadTicks >= 2; }));  // the program's own view timer

  // About, from the tray's commands.
  QString caption, text;
  WhenModal<QDialog>({[&](QDialog* dlg) {
    caption = dlg->windowTitle();
    text = Child<QLabel>(dlg, "text")->text();
    Child<QPushButton>(dlg, "1")->click();
  }});
  icons->findChild<QAction*>(QStringLiteral("32774"));
  for (QAction* a : icons->actions())
    if (a->objectName() == QLatin1String("32774")) a->trigger();
  EXPECT_EQ(caption, QStringLiteral("About Hostfwtest"));
  EXPECT_EQ(text, QStringLiteral("Hostfwtest Version 1.0"));

  // File > New: log and authority start afresh; the options as the program says.
  Doc()->m_strMsgFormat = QStringLiteral("Binary");
  Doc()->m_nOwnerClient = 3;
  Frame_()->Action(CMainFrame::kFileNew)->trigger();
  EXPECT_EQ(Doc()->m_nNewDocuments, 2);
  EXPECT_TRUE(Log().isEmpty());
  EXPECT_EQ(Doc()->m_nOwnerClient, 0);
  EXPECT_EQ(Doc()->m_strMsgFormat, Recorder() ? QStringLiteral("Binary") : QStringLiteral("ASCII"));

  // Exit: the window closes; the lock file goes where the program says so.
  const QString lock = View()->m_strLockFile;
  ASSERT_TRUE(QFileInfo::exists(lock));
  for (QAction* a : icons->actions())
    if (a->objectName() == QLatin1String("32775")) a->trigger();
  EXPECT_TRUE(PumpUntil([&] { return app_->Ended(); }));
  EXPECT_FALSE(Frame_()->isVisible());
  EXPECT_EQ(QFileInfo::exists(lock), !Recorder());
}

INSTANTIATE_TEST_SUITE_P(Servers, MainWindow, ::testing::Values("sondrel", "corvane"));

// With a display, Exit asks whether to save a changed log; Cancel keeps the
// program serving, and with it its lock file.
TEST_F(InProcess, ExitCancelledAtTheSaveQuestionKeepsTheLockFile) {
  Start("sondrel");
  const QString lock = View()->m_strLockFile;
  ASSERT_TRUE(QFileInfo::exists(lock));
  Doc()->AddToLog("a line to save");
  qputenv("OXAR_HEADLESS", "0");  // boxes and questions on the offscreen display
  QString question;
  WhenModal<QMessageBox>({[&](QMessageBox* box) {
    question = box->text();
    box->button(QMessageBox::Cancel)->click();
  }});
  View()->CloseServer();
  EXPECT_TRUE(PumpUntil([&] { return !question.isEmpty(); }));
  EXPECT_TRUE(PumpUntil([&] { return QFileInfo::exists(lock); })) << "serving on, the lock file is back";
  qunsetenv("OXAR_HEADLESS");
  EXPECT_EQ(question, QStringLiteral("Save changes to Untitled?"));
  EXPECT_FALSE(app_->Ended());
  Client c(port_);
  ASSERT_TRUE(c.Send("RQST", "still there"));
  EXPECT_EQ(c.ReadFrame(), Frame("RQST", "Answer to still there"));

  // Without the question the exit goes through and the lock file goes.
  View()->CloseServer();
  EXPECT_TRUE(PumpUntil([&] { return app_->Ended(); }));
  EXPECT_FALSE(QFileInfo::exists(lock));
}

TEST_F(InProcess, TheLogIsSavedAndOpenedAsTextWithTheRecentFileList) {
  Start();
  QTemporaryDir dir;
  const QString first = dir.path() + QStringLiteral("/first.log");
  const QString second = dir.path() + QStringLiteral("/second.log");
  Doc()->AddToLog("line one");
  Doc()->AddToLog("line two");
  ASSERT_TRUE(Doc()->IsModified());
  ASSERT_TRUE(Doc()->OnSaveDocument(first));
  EXPECT_FALSE(Doc()->IsModified());
  QFile f(first);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "line one\r\nline two\r\n");

  {
    QFile g(second);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("older log\r\n");
  }
  ASSERT_TRUE(Doc()->OnOpenDocument(second));
  Frame_()->UpdateTitle();
  EXPECT_EQ(Log(), QStringLiteral("older log\r\n"));
  EXPECT_EQ(Frame_()->windowTitle(), QStringLiteral("second.log - Hostfwtest"));
  const plat::AppProfile profile(QStringLiteral("Hostfwtest"));
  EXPECT_EQ(profile.getString(QStringLiteral("Recent File List"), QStringLiteral("File1")), second);
  EXPECT_EQ(profile.getString(QStringLiteral("Recent File List"), QStringLiteral("File2")), first);
  Frame_()->UpdateRecentFiles();
  EXPECT_EQ(Frame_()->Action(CMainFrame::kFileMruFirst)->text(), QStringLiteral("&1 ") + second);
}

}  // namespace
