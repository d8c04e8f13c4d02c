#pragma once
// CColpexFrame: colpex's main window. A toolbar (New, Save, About), a status
// bar, the received-messages pane above the input pane, and the menus:
// File (New, Save, Exit), View (Toolbar, Status Bar), Tools (Normal), Send
// File, Help (About Colpex). Runs the set-up and connect dialogue, turns
// the Enter key into a sent line and "Send File" into a Load, and shows
// every block the server sends.
//
// User-interface thread only. Owns the document (the connection).
#include <QMainWindow>
#include <QPlainTextEdit>

#include "colpex/colpexdoc.h"

class QAction;

// The input pane: Enter sends the pane's text (a held key does not repeat).
class CInputPane : public QPlainTextEdit {
  Q_OBJECT
 public:
  using QPlainTextEdit::QPlainTextEdit;
 signals:
  void EnterPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class CColpexFrame : public QMainWindow {
  Q_OBJECT
 public:
  // Menu and toolbar command ids (the actions' object names).
  enum Id {
    kFileNew = 57600,
    kFileSave = 57603,
    kAppExit = 57665,
    kAppAbout = 57664,
    kViewToolbar = 59392,
    kViewStatusBar = 59393,
    kToolsNormal = 32777,
    kSendFile = 32778,
  };
  // Height of the input pane; the received-messages pane has the rest.
  static constexpr int kInputHeight = 150;

  CColpexFrame();

  // File > New: closes the connection and runs the set-up dialogue until a
  // connection is made or the operator gives up. False without a
  // connection.
  bool OnFileNew();
  void OnFileSave();
  void OnSendFile();
  void OnToolsNormal();

  CColpexDoc& Document() { return m_doc; }
  QPlainTextEdit* ReceivedPane() const { return m_pReceived; }
  CInputPane* InputPane() const { return m_pInput; }
  QAction* Action(int id) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* AddAction(QMenu* menu, int id, const QString& text);
  void BuildMenus();
  void OnEnter();
  void AppendReceived(const QString& text);
  // The connect part of New: the same address again while the operator
  // says so. False when given up.
  bool ConnectWithRetries(const QString& server, int port);

  CColpexDoc m_doc;
  QPlainTextEdit* m_pReceived;
  CInputPane* m_pInput;
  QToolBar* m_pToolBar = nullptr;
};
