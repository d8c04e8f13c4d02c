#pragma once
// CMainFrame: the main window, hidden while the program runs from the tray.
// The activity log's edit view is its central widget; its menus are File
// (the log's Open, Save, Save As and the four recent files), Edit, View
// (toolbar and status bar), Tools (the program's commands and Options) and
// Help (About). Actions carry their command ids as object names.
#include <QMainWindow>

class CTamselApp;
class QAction;

class CMainFrame : public QMainWindow {
 public:
  // Standard command ids of the File, Edit, View and Help menus.
  static constexpr int kFileNew = 57600;
  static constexpr int kFileOpen = 57601;
  static constexpr int kFileSave = 57603;
  static constexpr int kFileSaveAs = 57604;
  static constexpr int kFileMruFirst = 57616;
  static constexpr int kAppExit = 57665;
  static constexpr int kEditCopy = 57634;
  static constexpr int kEditCut = 57635;
  static constexpr int kEditPaste = 57637;
  static constexpr int kEditUndo = 57643;
  static constexpr int kViewToolbar = 59392;
  static constexpr int kViewStatusBar = 59393;
  static constexpr int kAppAbout = 57664;
  // Tools menu.
  static constexpr int kToolsProgram = 32776;
  static constexpr int kToolsGetStatus = 32777;
  static constexpr int kToolsOptions = 32782;
  static constexpr int kToolsCountTimeStamp = 32784;

  explicit CMainFrame(CTamselApp& app);

  // The action of a command id, or null.
  QAction* Action(int id) const;
  // "<log file name or Untitled> - <program>".
  void UpdateTitle();
  void UpdateRecentFiles();
  // The tray's five commands in the menu bar (where there is no tray).
  void AddServerMenu();
  // Brings the Tools entries' enabled state up to date.
  void UpdateToolsMenu();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QAction* AddAction(QMenu* menu, int id, const QString& text);
  void BuildMenus();
  void OpenLog(const QString& path);
  void OnFileOpen();
  bool OnFileSave();
  bool OnFileSaveAs();

  CTamselApp& m_app;
  QMenu* m_pFileMenu = nullptr;
  QMenu* m_pHelpMenu = nullptr;
  QToolBar* m_pToolBar = nullptr;
  QAction* m_pRecentSeparator = nullptr;
  QList<QAction*> m_recent;
};
