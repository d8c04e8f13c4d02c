#include "hostfw/tamselapp.h"

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <cstdio>

#include "hostfw/mainframe.h"
#include "hostfw/report.h"
#include "hostfw/stdoutlog.h"
#include "hostfw/tamselview.h"
#include "platform/dynlib.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/termsignal.h"

namespace {

CTamselApp* theApp = nullptr;

constexpr int kFirstHideMs = 20000;
constexpr int kRecentFiles = 4;
constexpr char kRecentSection[] = "Recent File List";
constexpr int kTrayTipMax = 127;
// At the end, how long the log's writer may take to write what is queued.
constexpr int kLogFlushMs = 2000;

// The tray icon: a round badge with the program's initial.
QIcon TrayIconImage(const QString& title) {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x1f, 0x4e, 0x79));
  p.setPen(Qt::NoPen);
  p.drawEllipse(2, 2, 60, 60);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(36);
  font.setBold(true);
  p.setFont(font);
  p.drawText(pixmap.rect(), Qt::AlignCenter, title.left(1));
  return QIcon(pixmap);
}

}  // namespace

namespace hostfw {

bool ParseCommandLine(const QStringList& args, StartOptions* options, bool* help, QString* error) {
  *help = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--headless")) {
      options->headless = true;
    } else if (a == QLatin1String("--verbose")) {
      options->verbose = true;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      *help = true;
    } else if (a == QLatin1String("--port") || a.startsWith(QLatin1String("--port="))) {
      QString value;
      if (a.startsWith(QLatin1String("--port="))) {
        value = a.mid(7);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        *error = QStringLiteral("--port needs a port number");
        return false;
      }
      bool ok = false;
      const int port = value.toInt(&ok);
      if (!ok || port < 0 || port > 65535) {
        *error = QStringLiteral("not a port number: %1").arg(value);
        return false;
      }
      options->port = port;
    } else {
      *error = QStringLiteral("unknown argument: %1").arg(a);
      return false;
    }
  }
  return true;
}

QString Usage(const QString& program, const ProgramValues& values) {
  return QStringLiteral(
             "Usage: %1 [--headless] [--port N] [--verbose]\n"
             "\n"
             "%2 serves its clients on TCP port %3 and lives in the system tray.\n"
             "\n"
             "  --headless  no window and no tray icon; every activity-log line goes to\n"
             "              standard output with a time stamp, SIGUSR1 writes the\n"
             "              console's values to the log (also without a display)\n"
             "  --port N    serve on port N instead of %3\n"
             "  --verbose   write the binding errors of the socket server library to\n"
             "              standard error\n"
             "  --help      this text\n"
             "\n"
             "SIGTERM and SIGINT end the program as the tray menu's Exit does.\n")
      .arg(program, values.appTitle)
      .arg(values.port);
}

bool DisplayAvailable() {
  return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace hostfw

// ---------------------------------------------------------------------------

int CTamselApp::RunProgram(int argc, char** argv, const hostfw::ProgramValues& values, DocFactory factory) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const QString program = QString::fromLocal8Bit(argc > 0 ? argv[0] : "server");
  hostfw::StartOptions options;
  bool help = false;
  QString error;
  if (!hostfw::ParseCommandLine(args, &options, &help, &error)) {
    std::fprintf(stderr, "%s\n\n%s", error.toLocal8Bit().constData(),
                 hostfw::Usage(program, values).toLocal8Bit().constData());
    return 2;
  }
  if (help) {
    std::fputs(hostfw::Usage(program, values).toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (!hostfw::DisplayAvailable()) options.headless = true;

  std::unique_ptr<QCoreApplication> qapp;
  if (options.headless) {
    qapp = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    auto* gui = new QApplication(argc, argv);
    // The program lives in the tray: closing a dialog or hiding the main
    // window does not end it.
    gui->setQuitOnLastWindowClosed(false);
    qapp.reset(gui);
  }
  QCoreApplication::setApplicationName(values.appTitle);
  qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{type}: %{message}"));
  hostfw::SetVerbose(options.verbose);
  plat::setProgramTitle(values.appTitle);

  int code = 0;
  {
    CTamselApp app(values, options, std::move(factory));
    if (!app.InitInstance()) {
      app.ExitInstance();
      code = 1;
    } else {
      app.m_bOwnsEventLoop = true;
      code = qapp->exec();
      app.ExitInstance();
    }
  }
  return code;
}

CTamselApp::CTamselApp(hostfw::ProgramValues values, hostfw::StartOptions options, DocFactory factory)
    : m_values(std::move(values)), m_options(options), m_factory(std::move(factory)) {
  theApp = this;
  if (m_options.headless) m_pStdoutLog = new hostfw::StdoutLog(STDOUT_FILENO);
}

CTamselApp::~CTamselApp() {
  ExitInstance();
  delete m_pFrame;
  m_pView.reset();
  m_pDoc.reset();
  // Everything logged is written when the reader is alive; a reader that
  // has stopped does not hold the end up.
  hostfw::StdoutLog::finishAndRelease(m_pStdoutLog, kLogFlushMs);
  m_pStdoutLog = nullptr;
  if (theApp == this) theApp = nullptr;
}

CTamselApp* CTamselApp::Instance() { return theApp; }

CMainFrame* CTamselApp::MainFrame() const { return m_pFrame; }

void CTamselApp::WriteStandardOutput(QByteArray line) {
  if (m_pStdoutLog) m_pStdoutLog->write(std::move(line));
}

int CTamselApp::Port() const { return m_options.port >= 0 ? m_options.port : m_values.port; }

bool CTamselApp::InitInstance() {
  // Signals first: a start can take seconds (an instrument's library may
  // wait for its device), and SIGUSR1's default action would end the
  // program. A signal that comes early is acted on once the loop runs.
  // SIGTERM and SIGINT: the tray's Exit, without asking about the log.
  plat::onTerminationSignal([this](int) {
    if (!m_pView) return;
    m_pDoc->SetModifiedFlag(false);
    m_pView->CloseServer();
  });
  plat::onSignal(SIGUSR1, [this](int) {
    if (m_pView) m_pView->LogConsoleValues();
  });
  m_bSignalsInstalled = true;
  // Whoever reads the headless log may go away (a closed pipe, a pager
  // quit): a write to it then fails and the line is lost, but the server
  // serves on instead of being ended by SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);

  // The document, the main window and the view, then a new document.
  m_pDoc = m_factory(m_values);
  m_pView = std::make_unique<CTamselView>(*this, *m_pDoc);
  m_pDoc->SetView(m_pView.get());
  if (!m_options.headless) m_pFrame = new CMainFrame(*this);
  if (!NewDocument()) return false;

  // The main window stays hidden: the program runs from the tray. Where
  // there is no tray the window is shown with the tray's commands instead.
  if (!m_options.headless && !AddTrayIcon()) {
    m_pFrame->AddServerMenu();
    m_pFrame->show();
  } else {
    // Hides the (already hidden) main window once more, 20 s on.
    m_pView->setTimer(CTamselView::kTimerHide, kFirstHideMs);
  }

  m_hMesorb = plat::loadLibrary("Mesorb.dll");
  if (!m_hMesorb) {
    hostfw::ReportError("LoadLibrary Error (Mesorb.dll)");
    return false;
  }
  m_pAttention = static_cast<const int*>(plat::getProcAddress(m_hMesorb, "RequestAttention"));
  m_pView->StartServerChain();
  return true;
}

int CTamselApp::ExitInstance() {
  if (m_bExited) return 0;
  m_bExited = true;
  if (m_bSignalsInstalled) {
    plat::onTerminationSignal({});
    plat::onSignal(SIGUSR1, {});
  }
  RemoveTrayIcon();
  m_pAttention = nullptr;
  if (m_hMesorb) {
    plat::freeLibrary(m_hMesorb);
    m_hMesorb = nullptr;
  }
  return 0;
}

bool CTamselApp::NewDocument() {
  if (!m_pDoc->OnNewDocument()) return false;
  if (m_pFrame) m_pFrame->UpdateTitle();
  m_pDoc->OnViewInitialUpdate();
  return true;
}

// ---------------------------------------------------------------------------
// Tray icon and main window

bool CTamselApp::AddTrayIcon() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  m_pTray = new QSystemTrayIcon(TrayIconImage(m_values.appTitle), this);
  m_pTray->setToolTip(m_values.trayTip.left(kTrayTipMax));
  m_pTrayMenu = CreateIconMenu(nullptr);
  m_pTray->setContextMenu(m_pTrayMenu);
  // Notifications go to the view, as the icon's message 0x401.
  connect(m_pTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick && m_pView)
      m_pView->post(CTamselView::kMsgTrayNotify, CTamselView::kTrayIconId, CTamselView::kLeftDoubleClick);
  });
  m_pTray->show();
  return true;
}

void CTamselApp::RemoveTrayIcon() {
  if (m_pTray) {
    m_pTray->hide();
    delete m_pTray;
    m_pTray = nullptr;
  }
  delete m_pTrayMenu;
  m_pTrayMenu = nullptr;
}

QMenu* CTamselApp::CreateIconMenu(QWidget* parent) {
  auto* menu = new QMenu(QStringLiteral("&Server"), parent);
  menu->setObjectName(QStringLiteral("IconMenu"));
  const auto add = [&](int id, const char* text) {
    QAction* action = menu->addAction(QString::fromLatin1(text));
    action->setObjectName(QString::number(id));
    connect(action, &QAction::triggered, this, [this, id] {
      if (m_pView) m_pView->OnCommand(id);
    });
  };
  add(CTamselView::kCmdConsole, "&Console");
  add(CTamselView::kCmdShowWindow, "&Show Window");
  add(CTamselView::kCmdHideWindow, "&Hide Window");
  menu->addSeparator();
  add(CTamselView::kCmdAbout, "&About");
  add(CTamselView::kCmdExit, "&Exit");
  return menu;
}

void CTamselApp::ShowMainWindow() {
  if (!m_pFrame) return;
  if (m_pTray) {
    m_pFrame->show();
  } else {
    m_pFrame->showNormal();
  }
  m_pFrame->raise();
  m_pFrame->activateWindow();
}

void CTamselApp::HideMainWindow() {
  if (!m_pFrame) return;
  // Without a tray a hidden window could not come back: it is minimised.
  if (m_pTray) {
    m_pFrame->hide();
  } else {
    m_pFrame->showMinimized();
  }
}

void CTamselApp::PostCloseMainWindow() {
  if (m_pFrame) {
    QPointer<CMainFrame> frame = m_pFrame;
    QMetaObject::invokeMethod(
        m_pFrame, [frame] { if (frame) frame->close(); }, Qt::QueuedConnection);
  } else {
    QMetaObject::invokeMethod(this, [this] { EndProgram(); }, Qt::QueuedConnection);
  }
}

void CTamselApp::EndProgram() {
  m_bEnded = true;
  if (m_bOwnsEventLoop) QCoreApplication::quit();
}

void CTamselApp::ShowAbout() {
  if (m_options.headless) return;
  QDialog dlg(m_pFrame);
  dlg.setObjectName(QStringLiteral("100"));
  dlg.setWindowTitle(m_values.aboutCaption);
  auto* layout = new QVBoxLayout(&dlg);
  auto* text = new QLabel(m_values.aboutText);
  text->setObjectName(QStringLiteral("text"));
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  layout->addWidget(buttons);
  dlg.exec();
}

// ---------------------------------------------------------------------------
// Recent files

QStringList CTamselApp::RecentFiles() const {
  const plat::AppProfile profile(m_values.appTitle);
  QStringList files;
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString f = profile.getString(QLatin1String(kRecentSection), QStringLiteral("File%1").arg(i));
    if (!f.isEmpty()) files << f;
  }
  return files;
}

void CTamselApp::AddToRecentFileList(const QString& path) {
  QStringList files = RecentFiles();
  files.removeAll(path);
  files.prepend(path);
  const plat::AppProfile profile(m_values.appTitle);
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString entry = QStringLiteral("File%1").arg(i);
    if (i <= files.size()) {
      profile.writeString(QLatin1String(kRecentSection), entry, files[i - 1]);
    } else {
      plat::Registry::deleteValue(profile.key(QLatin1String(kRecentSection)), entry);
    }
  }
  if (m_pFrame) m_pFrame->UpdateRecentFiles();
}
