#include "colpex/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyle>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

#include "colpex/setupdialog.h"
#include "colpex/typedline.h"
#include "platform/msgbox.h"

void CInputPane::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (!event->isAutoRepeat()) emit EnterPressed();
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

CColpexFrame::CColpexFrame() {
  setObjectName(QStringLiteral("MainFrame"));
  setWindowTitle(QStringLiteral("Colpex"));

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  m_pReceived = new QPlainTextEdit(central);
  m_pReceived->setObjectName(QStringLiteral("received"));
  m_pReceived->setReadOnly(true);
  m_pInput = new CInputPane(central);
  m_pInput->setObjectName(QStringLiteral("input"));
  m_pInput->setFixedHeight(kInputHeight);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  m_pReceived->setFont(fixed);
  m_pInput->setFont(fixed);
  layout->addWidget(m_pReceived, 1);
  layout->addWidget(m_pInput);
  setCentralWidget(central);

  BuildMenus();
  statusBar()->showMessage(QStringLiteral("Ready"));
  resize(640, 480);

  connect(m_pInput, &CInputPane::EnterPressed, this, [this] { OnEnter(); });
  connect(&m_doc, &CColpexDoc::Received, this, [this](const QString& block) { AppendReceived(block); });
  connect(&m_doc, &CColpexDoc::Notice, this, [this](const QString& text) { AppendReceived(text); });
  m_pInput->setFocus();
}

QAction* CColpexFrame::Action(int id) const { return findChild<QAction*>(QString::number(id)); }

QAction* CColpexFrame::AddAction(QMenu* menu, int id, const QString& text) {
  auto* action = new QAction(text, this);
  action->setObjectName(QString::number(id));
  if (menu) menu->addAction(action);
  return action;
}

void CColpexFrame::BuildMenus() {
  QStyle* st = style();
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  QAction* a = AddAction(file, kFileNew, QStringLiteral("&New"));
  a->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
  a->setIcon(st->standardIcon(QStyle::SP_FileIcon));
  connect(a, &QAction::triggered, this, [this] { OnFileNew(); });
  a = AddAction(file, kFileSave, QStringLiteral("&Save"));
  a->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  a->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
  connect(a, &QAction::triggered, this, [this] { OnFileSave(); });
  file->addSeparator();
  a = AddAction(file, kAppExit, QStringLiteral("E&xit"));
  connect(a, &QAction::triggered, this, &QWidget::close);

  m_pToolBar = addToolBar(QStringLiteral("Standard"));
  m_pToolBar->setObjectName(QStringLiteral("toolbar"));
  m_pToolBar->addAction(Action(kFileNew));
  m_pToolBar->addAction(Action(kFileSave));
  m_pToolBar->addSeparator();

  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  a = AddAction(view, kViewToolbar, QStringLiteral("&Toolbar"));
  a->setCheckable(true);
  a->setChecked(true);
  connect(a, &QAction::toggled, m_pToolBar, &QWidget::setVisible);
  a = AddAction(view, kViewStatusBar, QStringLiteral("&Status Bar"));
  a->setCheckable(true);
  a->setChecked(true);
  connect(a, &QAction::toggled, statusBar(), &QWidget::setVisible);

  QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
  a = AddAction(tools, kToolsNormal, QStringLiteral("&Normal"));
  a->setCheckable(true);
  a->setChecked(true);
  connect(a, &QAction::triggered, this, [this] { OnToolsNormal(); });

  a = AddAction(nullptr, kSendFile, QStringLiteral("&Send File"));
  menuBar()->addAction(a);
  connect(a, &QAction::triggered, this, [this] { OnSendFile(); });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  a = AddAction(help, kAppAbout, QStringLiteral("&About Colpex"));
  a->setIcon(st->standardIcon(QStyle::SP_MessageBoxQuestion));
  connect(a, &QAction::triggered, this, [this] {
    QMessageBox::about(this, QStringLiteral("About Colpex"),
                       QStringLiteral("Colpex\nTest client of the transmitter server corvane"));
  });
  m_pToolBar->addAction(a);
}

bool CColpexFrame::ConnectWithRetries(const QString& server, int port) {
  for (;;) {
    const CColpexDoc::ConnectResult result = m_doc.Connect(server, port);
    if (result == CColpexDoc::ConnectResult::Connected) return true;
    if (result == CColpexDoc::ConnectResult::NoSocket) {
      plat::messageBox(QStringLiteral("Failed to create a socket"));
      return false;
    }
    if (plat::messageBox(QStringLiteral("Failed to connect to server\nTry again?"), plat::BoxKind::YesNo) !=
        plat::kIdYes)
      return false;
  }
}

bool CColpexFrame::OnFileNew() {
  m_doc.Close();
  m_pReceived->clear();
  m_doc.SetNormalMode(true);
  for (;;) {
    CColpexSetup dlg(this);
    dlg.m_strHandle = m_doc.m_strHandle;
    dlg.ToControls();
    if (dlg.exec() != QDialog::Accepted) return false;
    m_doc.m_strHandle = dlg.m_strHandle;
    if (ConnectWithRetries(dlg.m_strServer, dlg.m_nPortBase + dlg.m_nChannel)) {
      statusBar()->showMessage(
          QStringLiteral("Connected to %1 port %2").arg(dlg.m_strServer).arg(dlg.m_nPortBase + dlg.m_nChannel));
      return true;
    }
    if (plat::messageBox(QStringLiteral("Would you like to try a different address?"), plat::BoxKind::YesNo) !=
        plat::kIdYes) {
      statusBar()->showMessage(QStringLiteral("Not connected"));
      return false;
    }
  }
}

void CColpexFrame::OnEnter() {
  m_doc.SendLine(m_pInput->toPlainText().toLatin1().toStdString());
  m_pInput->clear();
}

void CColpexFrame::AppendReceived(const QString& text) {
  QTextCursor end(m_pReceived->document());
  end.movePosition(QTextCursor::End);
  QString shown = text + QStringLiteral("\r\n");
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  end.insertText(shown);
  m_pReceived->moveCursor(QTextCursor::End);
}

void CColpexFrame::OnToolsNormal() { m_doc.SetNormalMode(Action(kToolsNormal)->isChecked()); }

void CColpexFrame::OnSendFile() {
  QFileDialog dlg(this, QStringLiteral("Open a Text file to Send"));
  dlg.setObjectName(QStringLiteral("SendFileDialog"));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setDefaultSuffix(QStringLiteral("txt"));
  dlg.setNameFilters({QStringLiteral("text file (*.txt)"), QStringLiteral("All Files (*)")});
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  const QString path = dlg.selectedFiles().first();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray read = file.read(colpex::kMaxFileBytes);
  const int n = static_cast<int>(read.size());
  if (colpex::needsSbdWarning(n)) {
    QMessageBox ask(QMessageBox::Warning, QStringLiteral("Colpex"),
                    QStringLiteral("%1 requires %2 Iridium sbd messages\nContinue?")
                        .arg(QFileInfo(path).fileName())
                        .arg(colpex::sbdMessagesFor(n)),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    ask.setObjectName(QStringLiteral("SbdWarning"));
    if (ask.exec() != QMessageBox::Ok) return;
  }
  m_doc.SendLine(colpex::loadLine(std::string_view(read.constData(), static_cast<std::size_t>(read.size()))));
}

void CColpexFrame::OnFileSave() {
  QFileDialog dlg(this, QStringLiteral("Save As"));
  dlg.setObjectName(QStringLiteral("SaveDialog"));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix(QStringLiteral("txt"));
  dlg.setNameFilters({QStringLiteral("text file (*.txt)"), QStringLiteral("All Files (*)")});
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  QFile file(dlg.selectedFiles().first());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(m_pReceived->toPlainText().toLatin1()) < 0) {
    plat::messageBox(QStringLiteral("Failed to save %1").arg(file.fileName()));
  }
}

void CColpexFrame::closeEvent(QCloseEvent* event) {
  m_doc.Close();
  m_pReceived->clear();
  event->accept();
}
