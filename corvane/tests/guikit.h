#pragma once
// What corvane's in-process window tests and screenshots share: corvane's
// application in this process (its own port, the settings a first run
// writes), the Options and Port Setup dialogs opened from the Tools menu
// with steps run inside them, choosing from a drop-down list as a user does,
// and simulated modems in the test process's world.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "corvane/corvanedoc.h"
#include "corvane/portsetupdlg.h"
#include "corvane/tests/kit.h"
#include "hostfw/mainframe.h"
#include "hostfw/options.h"
#include "hostfw/tamselapp.h"
#include "hostfw/tamselview.h"
#include "platform/settings.h"
#include "platform/tests/support/loopclient.h"
#include "platform/tests/support/simprocess.h"
#include "platform/tests/support/uidriver.h"
#include "platform/tests/support/world.h"

// The test process's world (main_gui.cpp).
const oxartest::World& GuiWorld();

namespace corvanetest {

using loopclient::PumpUntil;
using uidriver::WhenModal;

inline std::uint32_t stored(const char* name) {
  std::uint32_t v = 0xFFFFFFFF;
  plat::Registry::readDword(kKey, QString::fromLatin1(name), &v);
  return v;
}

// Chooses an item of a drop-down list as the user does: the list opened,
// the item highlighted, Return.
inline void choose(QComboBox* list, const QString& text) {
  list->showPopup();
  const int i = list->findText(text, Qt::MatchExactly);
  ASSERT_GE(i, 0) << text.toStdString();
  QAbstractItemView* view = list->view();
  view->setCurrentIndex(view->model()->index(i, 0));
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(list->currentText(), text);
}

class CorvaneInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from the settings a first run writes.
    for (const QString& name : plat::Registry::valueNames(kKey)) plat::Registry::deleteValue(kKey, name);
    hostfw::StartOptions options;
    options.port = loopclient::FreePort();
    port_ = options.port;
    app_ = std::make_unique<CTamselApp>(corvane::Values(), options, [](const hostfw::ProgramValues& v) {
      return std::unique_ptr<CTamselDocBase>(new CTamselDoc(v));
    });
    ASSERT_TRUE(app_->InitInstance());
    ASSERT_TRUE(PumpUntil([&] { return app_->View()->m_nServerStatus == 1; }));
  }
  void TearDown() override {
    app_.reset();
    modems_.clear();
    QFile::remove(GuiWorld().serialMap());
  }
  CTamselDoc* Doc() { return static_cast<CTamselDoc*>(app_->Document()); }
  CInstrument& Tx() { return Doc()->m_Instrument; }
  void options(std::vector<std::function<void(COptions*)>> steps) {
    WhenModal<COptions>(std::move(steps));
    app_->MainFrame()->Action(CMainFrame::kToolsOptions)->trigger();
  }
  void portSetup(std::vector<std::function<void(CInstrumentOptionsDlg*)>> steps) {
    WhenModal<CInstrumentOptionsDlg>(std::move(steps));
    app_->MainFrame()->Action(CMainFrame::kToolsProgram)->trigger();
  }
  // A simulated modem on `port`, registered in the world's serial map.
  void addModem(const QString& port) {
    modems_.push_back(std::make_unique<oxartest::SimProcess>(
        GuiWorld(), QStringLiteral("iridium"),
        QStringList{QStringLiteral("--port"), port, QStringLiteral("--gateway"), GuiWorld().path(QStringLiteral("gw-") + port)}));
    ASSERT_TRUE(modems_.back()->ready());
  }

  std::unique_ptr<CTamselApp> app_;
  std::vector<std::unique_ptr<oxartest::SimProcess>> modems_;
  int port_ = 0;
};

}  // namespace corvanetest
