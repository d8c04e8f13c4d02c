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
// stdoutlog.h); SIGUSR1 writes the console's values to the log. SIGTERM
// and SIGINT act as the tray's Exit command in both modes.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "hostfw/programvalues.h"
#include "hostfw/tamseldoc.h"

class CMainFrame;
class CTamselView;
namespace hostfw {
class StdoutLog;
}
class QMenu;
class QSystemTrayIcon;

namespace hostfw {

// What the command line asks for.
struct StartOptions {
  bool headless = false;
  bool verbose = false;
  int port = -1;  // -1: the program's own port
};

// Reads the command line (without the program name). False on an error,
// with its text; `help` when --help was given.
bool ParseCommandLine(const QStringList& args, StartOptions* options, bool* help, QString* error);
QString Usage(const QString& program, const ProgramValues& values);
// True when a display can be used (a Qt platform was chosen, or an X11 or
// Wayland display is named).
bool DisplayAvailable();

}  // namespace hostfw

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
  CTamselApp(hostfw::ProgramValues values, hostfw::StartOptions options, DocFactory factory);
  ~CTamselApp() override;

  // The one application object of the process, or null.
  static CTamselApp* Instance();

  // True when the program is to run; false when the start failed.
  bool InitInstance();
  // Removes the tray icon and releases the socket server library.
  int ExitInstance();

  const hostfw::ProgramValues& Values() const { return m_values; }
  int Port() const;
  bool Headless() const { return m_options.headless; }
  // The library's pending count (its RequestAttention), read through the
  // handle the program holds from start to end; null before the library is
  // loaded and after it is released.
  const int* AttentionCounter() const { return m_pAttention; }
  // Headless: queues one finished line for standard output (never waits).
  void WriteStandardOutput(QByteArray line);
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
  bool m_bExited = false;
  bool m_bSignalsInstalled = false;
  bool m_bOwnsEventLoop = false;
  bool m_bEnded = false;
};
