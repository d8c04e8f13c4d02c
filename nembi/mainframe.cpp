#include "nembi/mainframe.h"

#include <QAction>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "nembi/pelioifview.h"

CMainFrame::CMainFrame(const char* library) {
  setWindowTitle(QStringLiteral("Untitled - nembi"));
  m_view = new CPelioIFView(this, library);
  setCentralWidget(m_view);

  auto action = [this](QMenu* menu, int id, const QString& caption, void (CPelioIFView::*handler)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::number(id));
    connect(a, &QAction::triggered, m_view, [this, handler] { (m_view->*handler)(); });
    return a;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  action(file, 57665, QStringLiteral("E&xit"), &CPelioIFView::OnExit);
  QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
  QToolBar* bar = addToolBar(QStringLiteral("Modes"));
  bar->setObjectName(QStringLiteral("128"));
  bar->setMovable(false);
  bar->addAction(action(tools, 32771, QStringLiteral("&IP management"), &CPelioIFView::OnIpManagement));
  bar->addAction(action(tools, 32772, QStringLiteral("&Drop"), &CPelioIFView::OnDrop));
  bar->addAction(action(tools, 32773, QStringLiteral("&Functions"), &CPelioIFView::OnFunctions));
  statusBar()->showMessage(QStringLiteral("Ready"));
}
