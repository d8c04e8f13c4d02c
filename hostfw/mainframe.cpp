#include "hostfw/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "hostfw/tamselapp.h"
#include "hostfw/tamseldoc.h"
#include "hostfw/tamselview.h"

namespace {

constexpr int kRecentFiles = 4;

// The main window's title: the first of the document template strings.
QString ProgramWindowTitle(const hostfw::ProgramValues& values) {
  const QString first = values.docTemplate.section(QLatin1Char('\n'), 0, 0);
  return first.isEmpty() ? values.appTitle : first;
}

}  // namespace

CMainFrame::CMainFrame(CTamselApp& app) : m_app(app) {
  setObjectName(QStringLiteral("MainFrame"));
  setAcceptDrops(true);
  setCentralWidget(app.View()->CreateEditor(this));
  BuildMenus();

  // The toolbar: flat, dockable on every side.
  m_pToolBar = addToolBar(QStringLiteral("Standard"));
  m_pToolBar->setObjectName(QStringLiteral("128"));
  m_pToolBar->setMovable(true);
  m_pToolBar->setFloatable(true);
  m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
  for (int id : {kFileNew, kFileOpen, kFileSave}) m_pToolBar->addAction(Action(id));
  m_pToolBar->addSeparator();
  for (int id : {kEditCut, kEditCopy, kEditPaste}) m_pToolBar->addAction(Action(id));
  m_pToolBar->addSeparator();
  m_pToolBar->addAction(Action(kAppAbout));
  setDockNestingEnabled(true);

  // The status bar: a message pane and the three key indicators.
  statusBar()->showMessage(QStringLiteral("Ready"));
  for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
    auto* label = new QLabel(QString::fromLatin1(indicator));
    label->setEnabled(false);
    statusBar()->addPermanentWidget(label);
  }
  resize(640, 480);
  UpdateTitle();
}

QAction* CMainFrame::Action(int id) const { return findChild<QAction*>(QString::number(id)); }

QAction* CMainFrame::AddAction(QMenu* menu, int id, const QString& text) {
  auto* action = new QAction(text, this);
  action->setObjectName(QString::number(id));
  menu->addAction(action);
  return action;
}

void CMainFrame::BuildMenus() {
  CTamselDocBase* doc = m_app.Document();
  QPlainTextEdit* edit = m_app.View()->Editor();
  QStyle* st = style();

  m_pFileMenu = menuBar()->addMenu(QStringLiteral("&File"));
  QAction* a = AddAction(m_pFileMenu, kFileNew, QStringLiteral("&New"));
  a->setShortcut(QKeySequence::New);
  a->setIcon(st->standardIcon(QStyle::SP_FileIcon));
  connect(a, &QAction::triggered, this, [this, doc] {
    if (doc->SaveModified()) m_app.NewDocument();
  });
  a = AddAction(m_pFileMenu, kFileOpen, QStringLiteral("&Open..."));
  a->setShortcut(QKeySequence::Open);
  a->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  connect(a, &QAction::triggered, this, [this] { OnFileOpen(); });
  a = AddAction(m_pFileMenu, kFileSave, QStringLiteral("&Save"));
  a->setShortcut(QKeySequence::Save);
  a->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
  connect(a, &QAction::triggered, this, [this] { OnFileSave(); });
  a = AddAction(m_pFileMenu, kFileSaveAs, QStringLiteral("Save &As..."));
  connect(a, &QAction::triggered, this, [this] { OnFileSaveAs(); });
  m_pRecentSeparator = m_pFileMenu->addSeparator();
  for (int i = 0; i < kRecentFiles; ++i) {
    QAction* recent = AddAction(m_pFileMenu, kFileMruFirst + i, QString());
    connect(recent, &QAction::triggered, this, [this, recent] {
      if (m_app.Document()->SaveModified()) OpenLog(recent->data().toString());
    });
    m_recent << recent;
  }
  m_pFileMenu->addSeparator();
  a = AddAction(m_pFileMenu, kAppExit, QStringLiteral("E&xit"));
  connect(a, &QAction::triggered, this, &QWidget::close);
  connect(m_pFileMenu, &QMenu::aboutToShow, this, [this] { UpdateRecentFiles(); });

  // The log is kept by the program: it can be copied, not edited.
  QMenu* editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
  a = AddAction(editMenu, kEditUndo, QStringLiteral("&Undo"));
  a->setShortcut(QKeySequence::Undo);
  a->setEnabled(false);
  editMenu->addSeparator();
  a = AddAction(editMenu, kEditCut, QStringLiteral("Cu&t"));
  a->setShortcut(QKeySequence::Cut);
  a->setEnabled(false);
  a = AddAction(editMenu, kEditCopy, QStringLiteral("&Copy"));
  a->setShortcut(QKeySequence::Copy);
  a->setEnabled(false);
  connect(a, &QAction::triggered, edit, &QPlainTextEdit::copy);
  connect(edit, &QPlainTextEdit::copyAvailable, a, &QAction::setEnabled);
  a = AddAction(editMenu, kEditPaste, QStringLiteral("&Paste"));
  a->setShortcut(QKeySequence::Paste);
  a->setEnabled(false);

  QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
  a = AddAction(viewMenu, kViewToolbar, QStringLiteral("&Toolbar"));
  a->setCheckable(true);
  a->setChecked(true);
  connect(a, &QAction::toggled, this, [this](bool on) { m_pToolBar->setVisible(on); });
  a = AddAction(viewMenu, kViewStatusBar, QStringLiteral("&Status Bar"));
  a->setCheckable(true);
  a->setChecked(true);
  connect(a, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

  QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
  a = AddAction(tools, kToolsCountTimeStamp, QStringLiteral("&Count && Time Stamp"));
  if (m_app.Values().countTimeStampChecked) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  connect(a, &QAction::triggered, this, [doc] { doc->OnCommand(kToolsCountTimeStamp); });
  a = AddAction(tools, kToolsGetStatus, QStringLiteral("&Get Status"));
  connect(a, &QAction::triggered, this, [doc] { doc->OnCommand(kToolsGetStatus); });
  tools->addSeparator();
  a = AddAction(tools, kToolsProgram, m_app.Values().toolsEntry);
  connect(a, &QAction::triggered, this, [doc] { doc->OnCommand(kToolsProgram); });
  a = AddAction(tools, kToolsOptions, QStringLiteral("&Options..."));
  connect(a, &QAction::triggered, this, [doc] { doc->OnOptions(); });
  connect(tools, &QMenu::aboutToShow, this, [this] { UpdateToolsMenu(); });
  UpdateToolsMenu();

  m_pHelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
  a = AddAction(m_pHelpMenu, kAppAbout, QStringLiteral("&About Sondrel..."));
  a->setIcon(st->standardIcon(QStyle::SP_MessageBoxInformation));
  connect(a, &QAction::triggered, this, [this] { m_app.ShowAbout(); });
}

void CMainFrame::UpdateToolsMenu() {
  // A command that the program's document does not handle is disabled.
  const CTamselDocBase* doc = m_app.Document();
  for (int id : {kToolsCountTimeStamp, kToolsGetStatus, kToolsProgram}) Action(id)->setEnabled(doc->HasCommand(id));
}

void CMainFrame::AddServerMenu() {
  QMenu* server = m_app.CreateIconMenu(this);
  menuBar()->insertMenu(m_pHelpMenu->menuAction(), server);
}

void CMainFrame::UpdateTitle() {
  setWindowTitle(m_app.Document()->GetTitle() + QStringLiteral(" - ") + ProgramWindowTitle(m_app.Values()));
}

void CMainFrame::UpdateRecentFiles() {
  const QStringList files = m_app.RecentFiles();
  for (int i = 0; i < m_recent.size(); ++i) {
    QAction* action = m_recent[i];
    const bool used = i < files.size();
    action->setVisible(used);
    if (used) {
      action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])));
      action->setData(files[i]);
    }
  }
  m_pRecentSeparator->setVisible(!files.isEmpty());
}

void CMainFrame::OpenLog(const QString& path) {
  if (m_app.Document()->OnOpenDocument(path)) UpdateTitle();
}

void CMainFrame::OnFileOpen() {
  if (!m_app.Document()->SaveModified()) return;
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open"));
  if (!path.isEmpty()) OpenLog(path);
}

bool CMainFrame::OnFileSave() {
  const QString path = m_app.Document()->GetPathName();
  if (path.isEmpty()) return OnFileSaveAs();
  return m_app.Document()->OnSaveDocument(path);
}

bool CMainFrame::OnFileSaveAs() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), m_app.Document()->GetTitle());
  if (path.isEmpty() || !m_app.Document()->OnSaveDocument(path)) return false;
  UpdateTitle();
  return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!m_app.Document()->SaveModified()) {
    event->ignore();
    if (CTamselView* view = m_app.View()) view->OnCloseRefused();
    return;
  }
  event->accept();
  m_app.EndProgram();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  if (m_app.Document()->SaveModified()) OpenLog(urls.first().toLocalFile());
}
