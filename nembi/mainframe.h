#pragma once
// CMainFrame: nembi's main window: the File and Tools menus, a tool bar of
// the three modes, the status bar and the one view (CPelioIFView) as its
// central widget. Created by main() (or a test) on the user-interface
// thread; the menu commands go to the view.
#include <QMainWindow>

class CPelioIFView;

class CMainFrame : public QMainWindow {
 public:
  explicit CMainFrame(const char* library = "ostrel.dll");
  CPelioIFView* View() const { return m_view; }

 private:
  CPelioIFView* m_view;
};
