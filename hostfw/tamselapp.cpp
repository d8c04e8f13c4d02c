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

#include "hostfw/ctrllink.h"
#include "hostfw/mainframe.h"
#include "hostfw/report.h"
#include "hostfw/sdnotify.h"
#include "hostfw/stdoutlog.h"
#include "hostfw/tamselview.h"
#include "platform/display.h"
#include "platform/dynlib.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/termsignal.h"
#include "platform/version.h"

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

// Qt's own messages and the framework's debug output (--verbose) go to
// standard error in the shape of the headless log's lines.
void WriteMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  hostfw::LogLevel level = hostfw::LogLevel::Info;
  switch (type) {
    case QtDebugMsg:
      level = hostfw::LogLevel::Debug;
      break;
    case QtInfoMsg:
      level = hostfw::LogLevel::Info;
      break;
    case QtWarningMsg:
      level = hostfw::LogLevel::Warning;
      break;
    case QtCriticalMsg:
    case QtFatalMsg:
      level = hostfw::LogLevel::Error;
      break;
  }
  static const bool journal = hostfw::IsJournalStream(STDERR_FILENO);
  const QByteArray line = hostfw::OutputLine(level, message.toLocal8Bit(), journal);
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

// ---------------------------------------------------------------------------

int CTamselApp::RunProgram(int argc, char** argv, const hostfw::ProgramValues& values, DocFactory factory) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const QString program = QString::fromLocal8Bit(argc > 0 ? argv[0] : "server");
  hostfw::StartOptions options;
  hostfw::CommandLineAction action = hostfw::CommandLineAction::Run;
  QString error;
  if (!hostfw::ParseCommandLine(args, &options, &action, &error)) {
    std::fprintf(stderr, "%s\n\n%s", error.toLocal8Bit().constData(),
                 hostfw::Usage(program, values).toLocal8Bit().constData());
    return 2;
  }
  if (action == hostfw::CommandLineAction::Help) {
    std::fputs(hostfw::Usage(program, values).toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (action == hostfw::CommandLineAction::Version) {
    std::printf("%s\n", plat::VersionLine(values.appTitle.toLower()).toLocal8Bit().constData());
    return 0;
  }
  // Qt's display plugins abort on a display that does not answer: look first.
  QString displayNote;
  if (!options.headless) {
    const plat::DisplayCheck display = plat::checkDisplay();
    if (display.state != plat::DisplayState::Answers) options.headless = true;
    if (display.state == plat::DisplayState::Unreachable)
      displayNote = QStringLiteral("%1 does not answer: running headless").arg(display.name);
  }

  qInstallMessageHandler(&WriteMessage);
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
  hostfw::SetVerbose(options.verbose);
  plat::setProgramTitle(values.appTitle);

  int code = 0;
  {
    CTamselApp app(values, options, std::move(factory), displayNote);
    if (!app.InitInstance()) {
      app.ExitInstance();
      code = 1;
    } else {
      app.m_bOwnsEventLoop = true;
      code = qapp->exec();
      if (code == 0) code = app.ExitCode();
      app.ExitInstance();
    }
  }
  return code;
}

CTamselApp::CTamselApp(hostfw::ProgramValues values, hostfw::StartOptions options, DocFactory factory,
                       QString displayNote)
    : m_values(std::move(values)),
      m_options(std::move(options)),
      m_factory(std::move(factory)),
      m_strDisplayNote(std::move(displayNote)) {
  theApp = this;
  if (m_options.headless)
    m_pStdoutLog = new hostfw::StdoutLog(STDOUT_FILENO, hostfw::StdoutLog::kDefaultCapacity,
                                         hostfw::IsJournalStream(STDOUT_FILENO));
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

void CTamselApp::WriteLog(hostfw::LogLevel level, const QString& text) {
  if (!m_pStdoutLog) return;
  // The line breaks a message body brings along (a DATA line ends with CR
  // LF) are written as \r and \n, so every entry stays one line for
  // whatever reads the output line by line.
  QString flat = text;
  flat.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
  m_pStdoutLog->write(hostfw::OutputLine(level, flat.toLatin1(), m_pStdoutLog->journal()));
}

void CTamselApp::OnServing(int port) {
  const QString where = QStringLiteral("listening on ") + ListenPlace(port);
  WriteLog(hostfw::LogLevel::Info, where);
  hostfw::NotifyServiceManager("READY=1\nSTATUS=" + where.toLatin1());
}

void CTamselApp::NotifyStopping() {
  if (m_bStoppingTold) return;
  m_bStoppingTold = true;
  hostfw::NotifyServiceManager("STOPPING=1");
}

void CTamselApp::FailStart(const QString& text) {
  WriteLog(hostfw::LogLevel::Error, text);
  std::fprintf(stderr, "%s: %s\n", m_values.appTitle.toLocal8Bit().constData(), text.toLocal8Bit().constData());
  std::fflush(stderr);
  m_nExitCode = 1;
  PostCloseMainWindow();
}

int CTamselApp::Port() const { return m_options.port >= 0 ? m_options.port : m_values.port; }

QString CTamselApp::ListenPlace(int port) const {
  return m_options.listenAddress.isEmpty() ? QStringLiteral("port %1").arg(port)
                                           : QStringLiteral("%1 port %2").arg(m_options.listenAddress).arg(port);
}

bool CTamselApp::InitInstance() {
  // Signals first: a start can take seconds (an instrument's library may
  // wait for its device), and SIGUSR1's default action would end the
  // program. A signal that comes early is acted on once the loop runs.
  // SIGTERM and SIGINT: the tray's Exit, without asking about the log.
  plat::onTerminationSignal([this](int) {
    if (!m_pView) return;
    NotifyStopping();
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
  if (!m_strDisplayNote.isEmpty()) WriteLog(hostfw::LogLevel::Warning, m_strDisplayNote);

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
    // Clients that go while the library closes are no news to the view.
    CCtrlLink().SetClientEventHandler(nullptr, nullptr);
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
    // Headless, nothing can cancel the end.
    NotifyStopping();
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
