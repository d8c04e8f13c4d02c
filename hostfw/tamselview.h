#pragma once
// CTamselView: the window of the host that everything is addressed to.
//
// It is the message target whose handle the socket server library posts its
// attention message to, it owns the framework's timers, takes client frames
// from the library and has the document dispatch them, and it holds the
// activity log (shown in an edit view when there is a display, written to
// standard output when headless). The tray icon's notifications and the tray
// menu's commands come here too.
//
// Messages: 0x800A frames are waiting (from the library), 0x402 dispatch the
// frames taken, 0x401 tray icon notification, 0x111 a command (wParam: id).
// Timers: 1027 hide the main window, 1028 attention poll (500 ms), 1030
// server status poll (100 ms), 1031 server start (800 ms, once); any other
// timer goes to the program's document.
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <deque>
#include <memory>

#include "hostfw/ctrllink.h"
#include "hostfw/logoutput.h"
#include "platform/msgtarget.h"

class CTamselApp;
class CTamselDocBase;
class CConsoleDlg;
class QWidget;
namespace hostfw {
class LockFile;
struct LockOutcome;
}

class CTamselView : public plat::MessageTarget {
 public:
  static constexpr unsigned kMsgCommand = 0x0111;
  static constexpr unsigned kMsgTrayNotify = 0x401;
  static constexpr unsigned kMsgDispatch = 0x402;
  static constexpr unsigned kMsgAttention = 0x800A;
  static constexpr unsigned kTimerHide = 1027;
  static constexpr unsigned kTimerPoll = 1028;
  static constexpr unsigned kTimerStatus = 1030;
  static constexpr unsigned kTimerStart = 1031;
  // Tray menu commands.
  static constexpr int kCmdConsole = 32771;
  static constexpr int kCmdShowWindow = 32772;
  static constexpr int kCmdHideWindow = 32773;
  static constexpr int kCmdAbout = 32774;
  static constexpr int kCmdExit = 32775;
  // Tray icon notification: icon id and the mouse events acted on.
  static constexpr qintptr kTrayIconId = 1;
  static constexpr qintptr kLeftDoubleClick = 0x203;
  static constexpr qintptr kRightButtonUp = 0x205;

  CTamselView(CTamselApp& app, CTamselDocBase& doc);
  ~CTamselView() override;

  // The edit view that shows the log (with a display only).
  QPlainTextEdit* CreateEditor(QWidget* parent);
  QPlainTextEdit* Editor() const { return m_pEdit; }

  // --- The activity log ---------------------------------------------------
  // Appends one line (trimmed to the log's size); headless, also to
  // standard output at `level` (logoutput.h), a DATA line of a drop only
  // with --log-data.
  void AddLine(const QString& text, hostfw::LogLevel level = hostfw::LogLevel::Info, bool dataLine = false);
  QString LogText() const { return m_strLog; }
  void SetLogText(const QString& text);
  void ClearLog();

  // --- Commands --------------------------------------------------------------
  bool OnCommand(int id);
  void OnConsole();
  void OnShowWindow();
  void OnHideWindow();
  // Exit: closes the console, removes the lock file where the program says
  // so, and closes the main window.
  void CloseServer();
  // Closes the console if it is open, as its "&Console Close" button does.
  void CloseConsole();
  // Removes the lock file made at start, if the name still holds it; what
  // keeps it in place goes to the log and standard error.
  void RemoveLockFile();
  void PostCloseMainWindow();
  // The main window refused to close (its save question was cancelled): the
  // program serves on, so a lock file its exit removed is made again.
  void OnCloseRefused();
  // Writes the console's values to the log (SIGUSR1).
  void LogConsoleValues();
  // Starts the server start chain: timer 1031.
  void StartServerChain();

  int m_nHideAfter = 20;           // seconds; above 20: never hide
  bool m_bConsoleOpen = false;
  CConsoleDlg* m_pConsole = nullptr;
  int m_nServerStatus = 0;
  QString m_strLockFile;  // the lock file's path

 protected:
  void messageReceived(unsigned msg, qintptr wParam, qintptr lParam) override;
  void timerFired(unsigned id) override;

 private:
  void TakeFrames();
  void DispatchFrames();
  void OnStartTimer();
  void OnStatusTimer();
  void ShowTrayMenu();
  // Makes the lock file; `quiet` for a copy that found its port taken.
  // False when it was refused or failed (reported).
  bool MakeLockFile(bool quiet);
  void ReportLockFile(const QString& text, bool showBox, hostfw::LogLevel level);

  CTamselApp& m_app;
  CTamselDocBase& m_doc;
  std::unique_ptr<hostfw::LockFile> m_pLockFile;
  bool m_bLockRemoved = false;  // by an exit that may still be cancelled
  std::deque<hostfw::ReceivedMessage> m_list;
  QString m_strLog;
  QPointer<QPlainTextEdit> m_pEdit;
};
