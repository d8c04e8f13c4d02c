#include "hostfw/tamselview.h"

#include <QCursor>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <cstdio>

#include "hostfw/consoledlg.h"
#include "hostfw/lockfile.h"
#include "hostfw/logtrim.h"
#include "hostfw/mainframe.h"
#include "hostfw/tamselapp.h"
#include "hostfw/tamseldoc.h"
#include "platform/msgbox.h"

namespace {

constexpr int kStartMs = 800;
constexpr int kStatusPollMs = 100;
constexpr int kAttentionPollMs = 500;

// The edit view shows CR LF as one line break.
QString ForDisplay(QString text) { return text.replace(QLatin1String("\r\n"), QLatin1String("\n")); }

// What the library tells of clients coming and going: a line of the
// headless output, never of the activity log.
void OnClientEvent(void* context, int connected, int clientId, const char* address, int port) {
  auto* app = static_cast<CTamselApp*>(context);
  const QString where = QStringLiteral("%1 port %2").arg(QString::fromLatin1(address ? address : "")).arg(port);
  app->WriteLog(hostfw::LogLevel::Info, connected ? QStringLiteral("Client %1 connected from %2").arg(clientId).arg(where)
                                                  : QStringLiteral("Client %1 disconnected (%2)").arg(clientId).arg(where));
}

}  // namespace

CTamselView::CTamselView(CTamselApp& app, CTamselDocBase& doc)
    : m_app(app), m_doc(doc), m_pLockFile(std::make_unique<hostfw::LockFile>(app.Values().hostName)) {
  m_strLockFile = m_pLockFile->path();
}

CTamselView::~CTamselView() { delete m_pEdit; }

QPlainTextEdit* CTamselView::CreateEditor(QWidget* parent) {
  m_pEdit = new QPlainTextEdit(parent);
  m_pEdit->setObjectName(QStringLiteral("view"));
  m_pEdit->setReadOnly(true);
  // No horizontal scrolling: long lines wrap.
  m_pEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_pEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  m_pEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pEdit->setPlainText(ForDisplay(m_strLog));
  return m_pEdit;
}

// ---------------------------------------------------------------------------
// The activity log

void CTamselView::AddLine(const QString& text, hostfw::LogLevel level, bool dataLine) {
  const QString line = hostfw::LogLine(text);
  const qsizetype cut = hostfw::LogCutLength(m_strLog, line.size());
  m_strLog.remove(0, cut);
  m_strLog.append(line);
  if (m_pEdit) {
    if (cut > 0) {
      m_pEdit->setPlainText(ForDisplay(m_strLog));
    } else {
      m_pEdit->moveCursor(QTextCursor::End);
      m_pEdit->insertPlainText(ForDisplay(line));
    }
    m_pEdit->moveCursor(QTextCursor::End);
    m_pEdit->ensureCursorVisible();
  }
  m_doc.SetModifiedFlag(true);
  if (m_app.Headless() && (!dataLine || m_app.Options().logData)) m_app.WriteLog(level, line.chopped(2));
}

void CTamselView::SetLogText(const QString& text) {
  m_strLog = text.mid(hostfw::LogCutLength(text, 0));
  if (m_pEdit) m_pEdit->setPlainText(ForDisplay(m_strLog));
}

void CTamselView::ClearLog() {
  m_strLog.clear();
  if (m_pEdit) m_pEdit->clear();
}

// ---------------------------------------------------------------------------
// Messages and timers

void CTamselView::messageReceived(unsigned msg, qintptr wParam, qintptr lParam) {
  switch (msg) {
    case kMsgAttention:
      TakeFrames();
      break;
    case kMsgDispatch:
      DispatchFrames();
      break;
    case kMsgTrayNotify:
      if (wParam != kTrayIconId) break;
      if (lParam == kLeftDoubleClick) OnConsole();
      else if (lParam == kRightButtonUp) ShowTrayMenu();
      break;
    case kMsgCommand:
      OnCommand(static_cast<int>(wParam));
      break;
    default:
      break;
  }
}

void CTamselView::timerFired(unsigned id) {
  switch (id) {
    case kTimerHide:
      m_app.HideMainWindow();
      killTimer(kTimerHide);
      break;
    case kTimerPoll:
      TakeFrames();
      break;
    case kTimerStatus:
      OnStatusTimer();
      break;
    case kTimerStart:
      OnStartTimer();
      break;
    default:
      m_doc.OnViewTimer(id);
      break;
  }
}

void CTamselView::StartServerChain() { setTimer(kTimerStart, kStartMs); }

void CTamselView::OnStartTimer() {
  killTimer(kTimerStart);
  CCtrlLink link;
  const hostfw::ProgramValues& values = m_app.Values();
  link.SetClientEventHandler(&OnClientEvent, &m_app);
  const QByteArray address = m_app.Options().listenAddress.toLatin1();
  if (!address.isEmpty()) link.SetListenAddress(address.constData());
  link.SetNextPortNo(m_app.Port());
  link.SetHostName(values.hostName.toLatin1().constData());
  link.SetHostHandle(handle());
  setTimer(kTimerStatus, kStatusPollMs);
}

void CTamselView::OnStatusTimer() {
  CCtrlLink link;
  m_nServerStatus = link.GetServerStatus();
  if (m_nServerStatus == 1) {
    killTimer(kTimerStatus);
    if (!MakeLockFile(false) && m_app.Headless()) {
      // Headless there is nobody to see a window's warning: a server that
      // cannot say it runs does not run.
      m_app.FailStart(QStringLiteral("not started: no lock file"));
      return;
    }
    setTimer(kTimerPoll, kAttentionPollMs);
    m_app.OnServing(link.GetPortNo());
  } else if (m_nServerStatus == -1) {
    killTimer(kTimerStatus);
    if (m_app.Headless()) {
      // A service that cannot serve fails, and leaves no sign that it runs.
      m_app.FailStart(QStringLiteral("cannot listen on %1: it is in use (another server or program) or not an "
                                     "address of this machine; not started")
                          .arg(m_app.ListenPlace(m_app.Port())));
      return;
    }
    // With a display the port is taken by another copy that serves: close
    // without a word, as that copy's users expect.
    MakeLockFile(true);
    PostCloseMainWindow();
  }
}

void CTamselView::TakeFrames() {
  // The idle tick costs a read of the pending count through the library the
  // program holds; with frames waiting (or without that handle) every call
  // is bound by name as always.
  if (const int* pending = m_app.AttentionCounter(); pending && *pending <= 0) return;
  CCtrlLink link;
  if (link.GetPendingCount() <= 0) return;
  killTimer(kTimerPoll);
  int pending = 0;
  while ((pending = link.GetPendingCount()) > 0) {
    // A take that neither gives a frame nor shortens the queue ends the
    // loop; the next poll tries again.
    if (link.Receive(m_list) != 1 && link.GetPendingCount() >= pending) break;
  }
  post(kMsgDispatch);
}

void CTamselView::DispatchFrames() {
  while (!m_list.empty()) {
    // Out of the list before it is handled: handling may run a nested event
    // loop that dispatches too.
    hostfw::ReceivedMessage message = std::move(m_list.front());
    m_list.pop_front();
    const std::size_t bodyLength = message.frame.size() - 10;
    std::string body(message.frame, 10, bodyLength);  // with its NUL after the bytes
    char head[5] = {message.frame[0], message.frame[1], message.frame[2], message.frame[3], '\0'};
    m_doc.HandleClientMessage(message.clientId, message.length, head, body.data());
  }
  setTimer(kTimerPoll, kAttentionPollMs);
}

// ---------------------------------------------------------------------------
// Commands

bool CTamselView::OnCommand(int id) {
  switch (id) {
    case kCmdConsole:
      OnConsole();
      return true;
    case kCmdShowWindow:
      OnShowWindow();
      return true;
    case kCmdHideWindow:
      OnHideWindow();
      return true;
    case kCmdAbout:
      m_app.ShowAbout();
      return true;
    case kCmdExit:
      CloseServer();
      return true;
    default:
      return false;
  }
}

void CTamselView::OnShowWindow() {
  m_app.ShowMainWindow();
  killTimer(kTimerHide);
  if (m_nHideAfter <= 20) setTimer(kTimerHide, m_nHideAfter * 1000);
}

void CTamselView::OnHideWindow() { m_app.HideMainWindow(); }

void CTamselView::OnConsole() {
  if (m_app.Headless() || m_bConsoleOpen || m_nServerStatus == 0) return;
  CConsoleDlg dlg(m_app.Values().consoleCaption, m_app.MainFrame());
  dlg.m_strHideAfter = m_nHideAfter > 20 ? QStringLiteral("never") : QStringLiteral("%1 sec").arg(m_nHideAfter);
  m_pConsole = &dlg;
  m_bConsoleOpen = true;
  dlg.exec();
  m_pConsole = nullptr;
  m_bConsoleOpen = false;
  m_nHideAfter = hostfw::HideAfterFromText(dlg.m_strHideAfter);
  // The main window with the log stays visible for the chosen time.
  OnShowWindow();
}

void CTamselView::CloseConsole() {
  if (m_bConsoleOpen && m_pConsole) m_pConsole->CloseConsole();
}

void CTamselView::CloseServer() {
  CloseConsole();
  if (m_app.Values().exitRemovesLock) RemoveLockFile();
  PostCloseMainWindow();
}

bool CTamselView::MakeLockFile(bool quiet) {
  const hostfw::LockOutcome made = m_pLockFile->create();
  switch (made.kind) {
    case hostfw::LockOutcome::kDone:
      return true;
    case hostfw::LockOutcome::kOtherUsers:
      // That user's server has started: its file says so for this one too.
      if (!quiet) AddLine(made.text);
      return true;
    case hostfw::LockOutcome::kRefused:
      ReportLockFile(QStringLiteral("Lock file not made: %1").arg(made.text), true, hostfw::LogLevel::Error);
      return false;
    case hostfw::LockOutcome::kFailed:
      ReportLockFile(QStringLiteral("Lock file not made: %1").arg(made.text), false, hostfw::LogLevel::Error);
      return false;
  }
  return false;
}

void CTamselView::ReportLockFile(const QString& text, bool showBox, hostfw::LogLevel level) {
  AddLine(text, level);
  // Headless, the box's text goes to standard error.
  if (showBox) {
    plat::messageBox(text);
  } else {
    std::fprintf(stderr, "%s: %s\n", m_app.Values().appTitle.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    std::fflush(stderr);
  }
}

void CTamselView::RemoveLockFile() {
  const hostfw::LockOutcome removed = m_pLockFile->remove();
  if (removed.kind != hostfw::LockOutcome::kDone) ReportLockFile(removed.text, false, hostfw::LogLevel::Warning);
  m_bLockRemoved = true;
}

void CTamselView::OnCloseRefused() {
  if (!m_bLockRemoved) return;
  MakeLockFile(false);
  m_bLockRemoved = false;
}

void CTamselView::PostCloseMainWindow() { m_app.PostCloseMainWindow(); }

void CTamselView::LogConsoleValues() {
  hostfw::ConsoleValues v;
  hostfw::ReadConsoleValues(v, true);
  for (const QString& line : hostfw::ConsoleValueLines(v)) AddLine(line);
}

void CTamselView::ShowTrayMenu() {
  QMenu* menu = m_app.TrayMenu();
  if (!menu) return;
  // At the cursor, aligned by its right edge.
  const QPoint at = QCursor::pos() - QPoint(menu->sizeHint().width(), 0);
  menu->popup(at);
}
