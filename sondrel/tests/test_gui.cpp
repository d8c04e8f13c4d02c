// sondrel in this process on the offscreen display: its Tools menu, the
// Time stamp and Instrument Setup dialogs driven with Qt's test tools, the
// internal client's exchange with the recorder interface library (loaded by
// name, no recorder needed), and clients on real TCP sockets.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "hostfw/consoledlg.h"
#include "hostfw/mainframe.h"
#include "hostfw/options.h"
#include "hostfw/tamselapp.h"
#include "hostfw/tamselview.h"
#include "sondrel/tests/kit.h"
#include "platform/msgtarget.h"
#include "platform/tests/support/uidriver.h"
#include "platform/timing.h"
#include "sondrel/counttimedlg.h"
#include "sondrel/instrumentoptionsdlg.h"
#include "sondrel/bandupeliolink.h"
#include "sondrel/sondreldoc.h"

// The test process's world (main_gui.cpp).
const oxartest::World& GuiWorld();

namespace {

using sondreltest::Client;
using sondreltest::Frame;
using sondreltest::PumpUntil;

using uidriver::Child;
using uidriver::ClickBox;
using uidriver::WhenModal;

class SondrelInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::setTimeScale(0.05);
    hostfw::StartOptions options;
    options.port = sondreltest::FreePort();
    port_ = options.port;
    app_ = std::make_unique<CTamselApp>(sondrel::Values(), options, [](const hostfw::ProgramValues& v) {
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
  CMainFrame* Frame_() { return app_->MainFrame(); }
  QString Log() { return app_->View()->LogText(); }
  bool WaitLog(const QString& part) {
    return PumpUntil([&] { return Log().contains(part); });
  }

  // Tools > "&Count && Time Stamp" with a choice: 'S' sample, 'P' process,
  // then OK ('O') or Cancel ('C'). Gives the choice shown when it opened.
  QString TimeStamp(const std::string& steps) {
    QString shown;
    std::vector<std::function<void(CCountTimeDlg*)>> play;
    play.push_back([&](CCountTimeDlg* dlg) {
      shown = QStringLiteral("%1%2").arg(Child<QCheckBox>(dlg, "1002")->isChecked() ? "S" : "-",
                                         Child<QCheckBox>(dlg, "1005")->isChecked() ? "P" : "-");
    });
    for (char step : steps) {
      play.push_back([step](CCountTimeDlg* dlg) {
        auto* sample = Child<QCheckBox>(dlg, "1002");
        auto* process = Child<QCheckBox>(dlg, "1005");
        switch (step) {
          case 'S': ClickBox(sample); break;
          case 'P': ClickBox(process); break;
          case 'O': Child<QPushButton>(dlg, "1")->click(); return;
          case 'C': Child<QPushButton>(dlg, "2")->click(); return;
        }
        // The pair acts as radio buttons.
        EXPECT_NE(sample->isChecked(), process->isChecked());
        EXPECT_EQ(dlg->m_nSample, sample->isChecked() ? 1 : 0);
      });
    }
    WhenModal<CCountTimeDlg>(play);
    Frame_()->Action(CMainFrame::kToolsCountTimeStamp)->trigger();
    return shown;
  }

  std::unique_ptr<CTamselApp> app_;
  int port_ = 0;
};

TEST_F(SondrelInProcess, ShowsItsOwnNamesToolsAndDialogs) {
  EXPECT_EQ(Frame_()->windowTitle(), QStringLiteral("Untitled - Sondrel"));
  Frame_()->UpdateToolsMenu();
  QAction* count = Frame_()->Action(CMainFrame::kToolsCountTimeStamp);
  EXPECT_EQ(count->text(), QStringLiteral("&Count && Time Stamp"));
  EXPECT_TRUE(count->isEnabled());
  EXPECT_FALSE(count->isChecked());
  EXPECT_FALSE(Frame_()->Action(CMainFrame::kToolsGetStatus)->isEnabled());
  QAction* instrument = Frame_()->Action(CMainFrame::kToolsProgram);
  EXPECT_EQ(instrument->text(), QStringLiteral("&Instrument"));
  EXPECT_TRUE(instrument->isEnabled());

  // Instrument Setup: shown, closed, nothing read, sent or logged.
  const QString before = Log();
  for (const char* button : {"1", "2"}) {
    QString caption, text;
    WhenModal<CInstrumentOptionsDlg>({[&](CInstrumentOptionsDlg* dlg) {
      caption = dlg->windowTitle();
      text = dlg->findChild<QLabel*>()->text();
      Child<QPushButton>(dlg, button)->click();
    }});
    instrument->trigger();
    EXPECT_EQ(caption, QStringLiteral("Instrument Setup"));
    EXPECT_EQ(text, QStringLiteral("Instrument specific configuration and options"));
  }
  EXPECT_EQ(Log(), before);

  // Options: the server's options only, closed with OK.
  bool cancel = true;
  WhenModal<COptions>({[&](COptions* dlg) {
    cancel = dlg->findChild<QPushButton*>(QStringLiteral("2")) != nullptr;
    Child<QPushButton>(dlg, "1")->click();
  }});
  Frame_()->Action(CMainFrame::kToolsOptions)->trigger();
  EXPECT_FALSE(cancel);

  // About and the console, from the window's server menu.
  const auto command = [&](int id) {
    for (QAction* a : Frame_()->findChild<QMenu*>(QStringLiteral("IconMenu"))->actions())
      if (a->objectName() == QString::number(id)) a->trigger();
  };
  QString about;
  WhenModal<QDialog>({[&](QDialog* dlg) {
    about = dlg->windowTitle() + " / " + Child<QLabel>(dlg, "text")->text();
    Child<QPushButton>(dlg, "1")->click();
  }});
  command(CTamselView::kCmdAbout);
  EXPECT_EQ(about, QStringLiteral("About Sondrel / Sondrel Version 3.0.2.0"));
  QString console;
  WhenModal<CConsoleDlg>({[&](CConsoleDlg* dlg) {
    console = dlg->windowTitle();
    Child<QPushButton>(dlg, "1")->click();
  }});
  command(CTamselView::kCmdConsole);
  EXPECT_EQ(console, QStringLiteral("Instrument Server Activity"));

  // Exit removes the lock file.
  const QString lock = app_->View()->m_strLockFile;
  EXPECT_TRUE(lock.endsWith(QStringLiteral("/Oxar/OxarXBT/Sondrel.lck"))) << lock.toStdString();
  ASSERT_TRUE(QFileInfo::exists(lock));
  command(CTamselView::kCmdExit);
  EXPECT_TRUE(PumpUntil([&] { return app_->Ended(); }));
  EXPECT_FALSE(QFileInfo::exists(lock));
}

TEST_F(SondrelInProcess, TimeStampDialogSendsTheChoiceAndFollowsTheLibrary) {
  Client watcher(port_);
  ASSERT_TRUE(watcher.Connected());
  EXPECT_EQ(Doc()->m_nTimeStamp, 1);

  // Cancel sends nothing, whatever was clicked.
  EXPECT_EQ(TimeStamp("PPSPC"), QStringLiteral("S-"));
  EXPECT_FALSE(Log().contains(QStringLiteral("Client -1")));

  // OK sends the choice under client -1; the mode follows the answer.
  EXPECT_EQ(TimeStamp("PO"), QStringLiteral("S-"));
  EXPECT_TRUE(Log().contains(
      QStringLiteral("From Client -1: Message Head \"CONT\", Message \"Set Internal config, timestamp = process\"")));
  EXPECT_EQ(Doc()->m_nTimeStamp, 1) << "not before the library has answered";
  ASSERT_TRUE(WaitLog(
      QStringLiteral("To Client -1: Message Head \"CONT\", Message \"Internal config setup, timestamp = process\"")));
  EXPECT_EQ(Doc()->m_nTimeStamp, 0);
  EXPECT_EQ(TimeStamp("C"), QStringLiteral("-P"));
  EXPECT_EQ(watcher.FramesFor(300), std::vector<std::string>{}) << "the internal client's answer is not sent";

  // The library refuses a word it does not know: the mode stays.
  watcher.Send("CONT", "Set Internal config, timestamp = never");
  EXPECT_EQ(watcher.ReadFrame(), Frame("CONT", "Fail internal config setup"));
  ASSERT_TRUE(WaitLog(QStringLiteral("To Client -1: Message Head \"CONT\", Message \"Fail internal config setup\"")));
  EXPECT_EQ(TimeStamp("C"), QStringLiteral("-P"));

  // The library's own choice reaches the clients' data: it says process.
  watcher.Send("RQST", "Request Internal config");
  EXPECT_EQ(watcher.ReadFrame(), Frame("CONT", "Internal config setup, timestamp = process"));

  // A new document initialises the library again, which goes back to the
  // sample time; the document follows.
  Frame_()->Action(CMainFrame::kFileNew)->trigger();
  EXPECT_EQ(Doc()->m_nTimeStamp, 1);
  watcher.Send("RQST", "Request Internal config");
  EXPECT_EQ(watcher.ReadFrame(), Frame("CONT", "Internal config setup, timestamp = sample"));
  EXPECT_EQ(TimeStamp("C"), QStringLiteral("S-"));
}

// File > New makes a fresh link while a step runs on the continuation
// worker: the step goes on with the link it was given, its answer reaches
// the client, and the old link goes once nothing holds it. (The library's
// InitPelioIF waits for the running step, so the new link's initialisation
// ends after the step.)
TEST_F(SondrelInProcess, NewDocumentWhileAStepRunsLetsTheStepEndOnItsLink) {
  plat::setTimeScale(1.0);  // the simulator's time
  sondreltest::Recorder recorder(GuiWorld(), {"--model", "pelio", "--insert-delay", "100"});
  ASSERT_TRUE(recorder.ready());
  Client holder(port_);
  const struct {
    const char* body;
    const char* answer;
  } steps[] = {
      {"Hardware query", "PELIO hardware present"},
      {"Configure PELIO XBT\r\nT5  0 204 5 1 9 1224 0 0.00225 6.691 20.0", "PELIO T5 is set up"},
      {"Carry out preload checks", "Pass preload checks"},
      {"Test for probe insertion", "Probe insertion detected"},
  };
  for (const auto& s : steps) {
    if (std::string(s.answer) == "Probe insertion detected") {
      ASSERT_TRUE(recorder.waitEvent("canister inserted"));
    }
    holder.Send("CONT", s.body);
    ASSERT_EQ(holder.ReadFrame(30000), Frame("CONT", s.answer)) << s.body;
  }
  bool ok = false;
  recorder.control("silent on", &ok);
  ASSERT_TRUE(ok);
  // The step waits some 8 s for the recorder that no longer answers.
  holder.Send("CONT", "Carry out prelaunch checks");
  ASSERT_TRUE(WaitLog(QStringLiteral("Message \"Carry out prelaunch checks\"")));
  const std::weak_ptr<CBanduPelioLink> old = Doc()->m_Instrument.Link();
  ASSERT_TRUE(Doc()->m_Instrument.workersBusy());
  Frame_()->Action(CMainFrame::kFileNew)->trigger();
  const auto fresh = Doc()->m_Instrument.Link();
  EXPECT_NE(fresh, old.lock());
  EXPECT_TRUE(fresh->Initialised());
  EXPECT_EQ(holder.ReadFrame(30000), Frame("CONT", "Fail prelaunch checks"));
  EXPECT_EQ(holder.ReadFrame(), Frame("INFO", "Error"));
  EXPECT_TRUE(PumpUntil([&] { return old.expired(); })) << "the old link goes when its step has returned";
  // The fresh link serves the next request.
  holder.Send("RQST", "Request Internal config");
  EXPECT_EQ(holder.ReadFrame(), Frame("CONT", "Internal config setup, timestamp = sample"));
}

TEST_F(SondrelInProcess, BinaryFormatEchoesAContinuationBeforePassingItOn) {
  Doc()->m_strMsgFormat = QStringLiteral("Binary");
  Client c(port_);
  c.Send("CONT", "AB");
  EXPECT_EQ(c.ReadFrame(), "CBIN0006\r\n41 42 ");
  EXPECT_EQ(c.ReadFrame(), Frame("CONT", "Unknown Message"));
}

// ---------------------------------------------------------------------------
// The internal client's answers, read into the time-stamp mode

struct ReplyCase {
  const char* name;
  const char* body;
  int before;
  int after;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class InternalReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(InternalReply, SetsTheModeOnlyFromAConfirmation) {
  CTamselDoc doc(sondrel::Values());
  doc.m_nTimeStamp = GetParam().before;
  doc.OnInternalReply(-1, "CONT", GetParam().body);
  EXPECT_EQ(doc.m_nTimeStamp, GetParam().after) << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(
    Sondrel, InternalReply,
    ::testing::Values(ReplyCase{"Process", "Internal config setup, timestamp = process", 1, 0},
                      ReplyCase{"Sample", "Internal config setup, timestamp = sample", 0, 1},
                      ReplyCase{"AnyCase", "INTERNAL CONFIG SETUP, TIMESTAMP = SAMPLE", 0, 1},
                      ReplyCase{"Failure", "Fail internal config setup", 0, 0},
                      ReplyCase{"FailureNamingAMode", "Fail internal config setup, timestamp = sample", 0, 0},
                      ReplyCase{"BothWordsProcessWins", "timestamp = sampleprocess", 1, 0},
                      ReplyCase{"BlanksGoBeforeTheSearch", "time stamp = sample", 0, 1},
                      ReplyCase{"NoWord", "Internal config setup, timestamp =", 0, 0},
                      ReplyCase{"OtherWord", "Internal config setup, timestamp = other", 0, 0},
                      ReplyCase{"Empty", "", 0, 0},
                      // 49 characters without blanks: read; 50: ignored.
                      ReplyCase{"Length49", "Internalconfigsetupxxxxxxxxxxxxx,timestamp=sample", 0, 1},
                      ReplyCase{"Length50", "Internalconfigsetupxxxxxxxxxxxxxx,timestamp=sample", 0, 0}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

}  // namespace
