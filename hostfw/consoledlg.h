#pragma once
// CConsoleDlg: the console of the server (dialog 136), and the values it
// shows: port, host name, pending count and the list of connected clients.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "platform/msgtarget.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace hostfw {

constexpr char kClientListHeader[] = "Client   \tStart Time\tMessages From\t\tMessages To";

struct ConsoleValues {
  QString hostName;
  int port = 0;
  int clients = 0;
  int pending = 0;
  QString clientList;  // one line per client, each ending in CR LF
};

// Reads the port, the counts and the client list from the socket server;
// `full` also the host name.
void ReadConsoleValues(ConsoleValues& values, bool full);
// One line of the client list, with its CR LF.
QString ClientListLine(int id, std::int64_t connectTime, int framesFrom, int framesTo);
// The values as log lines (SIGUSR1 in a headless server).
QStringList ConsoleValueLines(const ConsoleValues& values);
// The hide-after time chosen in the console: the first integer in the text,
// 120 (never) when there is none.
int HideAfterFromText(const QString& text);

}  // namespace hostfw

class CConsoleDlg : public QDialog {
 public:
  // Refresh states.
  static constexpr int kRefreshOnTimer = 2;
  static constexpr int kRefreshPaused = 4;
  static constexpr unsigned kTimerRefresh = 1029;

  explicit CConsoleDlg(const QString& caption, QWidget* parent = nullptr);
  ~CConsoleDlg() override;

  // Full refresh: also the host name and the header, and refresh on the
  // timer again; partial: port, counts and client list.
  void Refresh(bool full);
  // true: the controls into the fields; false: the fields into the controls.
  void UpdateData(bool save);
  // What the "&Console Close" button does.
  void CloseConsole();
  int RefreshState() const { return m_nRefreshState; }

  // Fields bound to the controls.
  QString m_strHideAfter;   // 1001
  QString m_strHostName;    // 1013
  int m_nPort = 0;          // 1004
  int m_nClients = 0;       // 1005
  int m_nPending = 0;       // 1006
  QString m_strHeader;      // 1002
  QString m_strClientList;  // 1003

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void OnListOpened();
  void OnListClosed();
  void AfterListClosed();

  QComboBox* m_pHideAfter;
  QLabel* m_pHostName;
  QLabel* m_pPort;
  QLabel* m_pClients;
  QLabel* m_pPending;
  QLineEdit* m_pHeader;
  QPlainTextEdit* m_pClientList;
  plat::MessageTarget m_timer;
  int m_nRefreshState = kRefreshOnTimer;
  bool m_bChosen = false;
  bool m_bOpened = false;
};
