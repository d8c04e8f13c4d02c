#pragma once
// CTamselApp: the application object of a server program.
//
// Start-up: the settings, the document, the main window and the view, the
// tray icon, loading the socket server library and the timer chain that
// starts the server. With a display the program is a Qt Widgets application
// that lives in the tray with its main window hidden (shown, with the tray's
// commands in its menu, where no tray is available). Headless (--headless,
// or no display) it has no window and no tray and writes every log line to
// standard output through a queue that never holds the server up (see
// stdoutlog.h, logoutput.h); SIGUSR1 writes the console's values to the log.
// SIGTERM and SIGINT act as the tray's Exit command in both modes. A named
// display that does not answer makes the start headless (display.h). A
// headless start that cannot serve says why on standard error and ends with
// code 1; the service manager hears of readiness and the end (sdnotify.h).
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "hostfw/cmdline.h"
#include "hostfw/logoutput.h"
#include "hostfw/programvalues.h"
#include "hostfw/tamseldoc.h"

class CMainFrame;
class CTamselView;
namespace hostfw {
class StdoutLog;
}
class QMenu;
class QSystemTrayIcon;

class CTamselApp : public QObject {
 public:
  using DocFactory = std::function<std::unique_ptr<CTamselDocBase>(const hostfw::ProgramValues&)>;

  // Runs a server program: the command line, the Qt application, start-up,
  // the event loop and the end. Gives the process exit code.
  template <class Doc>
  static int Run(int argc, char** argv, const hostfw::ProgramValues& values) {
    return RunProgram(argc, argv, values,
                      [](const hostfw::ProgramValues& v) { return std::unique_ptr<CTamselDocBase>(new Doc(v)); });
  }
  static int RunProgram(int argc, char** argv, const hostfw::ProgramValues& values, DocFactory factory);

  // Needs a QApplication, or a QCoreApplication when headless.
  // `displayNote`: the first line of the headless log (a display that did
  // not answer), or empty.
  CTamselApp(hostfw::ProgramValues values, hostfw::StartOptions options, DocFactory factory,
             QString displayNote = {});
  ~CTamselApp() override;

  // The one application object of the process, or null.
  static CTamselApp* Instance();

  // True when the program is to run; false when the start failed.
  bool InitInstance();
  // Removes the tray icon and releases the socket server library.
  int ExitInstance();

  const hostfw::ProgramValues& Values() const { return m_values; }
  int Port() const;
  // Where the server listens on `port`, for messages: "port 58295", or
  // "127.0.0.1 port 58295" with --listen.
  QString ListenPlace(int port) const;
  bool Headless() const { return m_options.headless; }
  const hostfw::StartOptions& Options() const { return m_options; }
  // The library's pending count (its RequestAttention), read through the
  // handle the program holds from start to end; null before the library is
  // loaded and after it is released.
  const int* AttentionCounter() const { return m_pAttention; }
  // Headless: queues one line of text for standard output in the output's
  // shape (never waits); CR and LF inside it are written \r and \n.
  void WriteLog(hostfw::LogLevel level, const QString& text);
  // The server listens: the line that says where, and readiness for the
  // service manager.
  void OnServing(int port);
  // Headless: a start that cannot serve. Logs `text`, writes it to standard
  // error, and ends the program with code 1.
  void FailStart(const QString& text);
  // The service manager hears once that the program is ending.
  void NotifyStopping();
  // The process exit code of an orderly end: 0, or 1 after FailStart.
  int ExitCode() const { return m_nExitCode; }
  // A tray icon is shown (false headless and where no tray is available).
  bool HasTrayIcon() const { return m_pTray != nullptr; }

  CTamselDocBase* Document() const { return m_pDoc.get(); }
  CTamselView* View() const { return m_pView.get(); }
  CMainFrame* MainFrame() const;
  QMenu* TrayMenu() const { return m_pTrayMenu; }
  QSystemTrayIcon* TrayIcon() const { return m_pTray; }

  void ShowMainWindow();
  void HideMainWindow();
  // Posts the main window's close (headless: the end of the program).
  void PostCloseMainWindow();
  // The main window has closed: the program ends (its event loop, when it
  // runs one through Run).
  void EndProgram();
  bool Ended() const { return m_bEnded; }
  // Dialog 100.
  void ShowAbout();
  // File > New and the start: a new document, then the view's initial update.
  bool NewDocument();

  // The five tray commands as a menu (the tray's, or the main window's
  // where there is no tray).
  QMenu* CreateIconMenu(QWidget* parent);

  // The four most recent log files, newest first.
  QStringList RecentFiles() const;
  void AddToRecentFileList(const QString& path);

 private:
  bool AddTrayIcon();
  void RemoveTrayIcon();

  const hostfw::ProgramValues m_values;
  const hostfw::StartOptions m_options;
  DocFactory m_factory;
  std::unique_ptr<CTamselDocBase> m_pDoc;
  std::unique_ptr<CTamselView> m_pView;
  QPointer<CMainFrame> m_pFrame;
  QSystemTrayIcon* m_pTray = nullptr;
  QMenu* m_pTrayMenu = nullptr;
  void* m_hMesorb = nullptr;
  const int* m_pAttention = nullptr;
  hostfw::StdoutLog* m_pStdoutLog = nullptr;  // headless only
  QString m_strDisplayNote;
  int m_nExitCode = 0;
  bool m_bStoppingTold = false;
  bool m_bExited = false;
  bool m_bSignalsInstalled = false;
  bool m_bOwnsEventLoop = false;
  bool m_bEnded = false;
};
