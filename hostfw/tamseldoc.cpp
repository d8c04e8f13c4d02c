#include "hostfw/tamseldoc.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QThread>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "hostfw/ctrllink.h"
#include "hostfw/mainframe.h"
#include "hostfw/options.h"
#include "hostfw/tamselapp.h"
#include "hostfw/tamselview.h"
#include "platform/framing.h"
#include "platform/msgbox.h"

namespace {

// printf into a string of any length.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

const char* Text(const char* s) { return s ? s : ""; }

bool ContainsNoCase(std::string text, const char* word) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text.find(word) != std::string::npos;
}

QWidget* DialogParent() {
  CTamselApp* app = CTamselApp::Instance();
  return app ? app->MainFrame() : nullptr;
}

}  // namespace

CTamselDocBase::CTamselDocBase(const hostfw::ProgramValues& values) : m_values(values) { ResetOptions(); }

CTamselDocBase::~CTamselDocBase() = default;

void CTamselDocBase::ResetOptions() {
  m_strMsgFormat = QStringLiteral("ASCII");
  m_bServerTestMode = 0;
  m_bControllerTestMode = 0;
}

bool CTamselDocBase::OnUserInterfaceThread() const { return QThread::currentThread() == thread(); }

// ---------------------------------------------------------------------------
// Replies and the log

void CTamselDocBase::SendToClient(int clientId, const char* head, const char* body) {
  if (!OnUserInterfaceThread()) {
    // Carried over in order: queued calls to one object arrive as posted.
    QMetaObject::invokeMethod(
        this,
        [this, clientId, h = std::string(Text(head)), b = std::string(Text(body))] {
          SendToClient(clientId, h.c_str(), b.c_str());
        },
        Qt::QueuedConnection);
    return;
  }
  head = Text(head);
  body = Text(body);
  SendFrame(frame::Build(head, body), clientId, head, body);
  // The lines of a drop's data stay out of the headless output unless asked
  // for (--log-data); the activity log keeps them all.
  const std::string line = Format("To Client %d: Message Head \"%s\", Message \"%s\"", clientId, head, body);
  if (m_pView) m_pView->AddLine(QString::fromLatin1(line.c_str()), hostfw::LogLevel::Info, frame::SameHead(head, "DATA"));
}

void CTamselDocBase::SendFrame(const std::string& frame, int clientId, const char* head, const char* rawBody) {
  if (clientId < 0 && m_values.internalClients) {
    OnInternalReply(clientId, head, rawBody);
    return;
  }
  CCtrlLink link;
  link.SendTo(frame.c_str(), clientId);
}

void CTamselDocBase::AddToLog(const char* text) {
  if (!OnUserInterfaceThread()) {
    QMetaObject::invokeMethod(
        this, [this, t = std::string(Text(text))] { AddToLog(t.c_str()); }, Qt::QueuedConnection);
    return;
  }
  if (m_pView) m_pView->AddLine(QString::fromLatin1(Text(text)));
}

void CTamselDocBase::SendHexEcho(int clientId, int bodyLength, const char* head, const char* body) {
  const std::string hex = frame::HexBody(std::string_view(body, static_cast<std::size_t>(std::max(bodyLength, 0))));
  // The hexadecimal form of more than 3333 bytes does not fit the length
  // field: such an echo is sent as the fixed error frame.
  const std::string frame = hex.size() <= static_cast<std::size_t>(frame::kMaxBody)
                                ? Format("%s%04d\r\n%s", head, static_cast<int>(hex.size()), hex.c_str())
                                : std::string(frame::kErrorFrame);
  const std::string raw(body, static_cast<std::size_t>(std::max(bodyLength, 0)));
  SendFrame(frame, clientId, head, raw.c_str());
  AddToLog(Format("To Client %d: Message Head \"%s\", Message \"%s\"", clientId, head, hex.c_str()).c_str());
}

void CTamselDocBase::LogFromClient(int clientId, int bodyLength, const char* head, const char* body) {
  if (m_strMsgFormat.compare(QLatin1String("ascii"), Qt::CaseInsensitive) == 0) {
    AddToLog(Format("From Client %d: Message Head \"%s\", Message \"%s\"", clientId, head, body).c_str());
    return;
  }
  const std::string hex = frame::HexBody(std::string_view(body, static_cast<std::size_t>(std::max(bodyLength, 0))));
  AddToLog(Format("From Client %d: Message Head \"%s\", binary Message \"%s\"", clientId, head, hex.c_str()).c_str());
}

// ---------------------------------------------------------------------------
// Dispatch

int CTamselDocBase::CheckAuthority(int clientId) {
  if (clientId == m_nOwnerClient) return 1;
  CCtrlLink link;
  for (int id : link.ConnectedClients())
    if (id == m_nOwnerClient) return -1;
  return 0;
}

void CTamselDocBase::HandleClientMessage(int clientId, int frameLength, char* head, char* body) {
  const int bodyLength = frameLength - frame::kHeaderSize;
  LogFromClient(clientId, bodyLength, head, body);

  if (frame::SameHead(head, "EXIT")) {
    if (CheckAuthority(clientId) == -1) {
      SendToClient(0, "EXIT", "No authority to EXIT");
      return;
    }
    SendToClient(0, "CONT", "About to shutdown");
    Shutdown();
    return;
  }
  if (frame::SameHead(head, "SERV")) return;  // logged, nothing more
  if (frame::SameHead(head, "CONT")) {
    const int authority = CheckAuthority(clientId);
    if (authority == 0) {
      m_nOwnerClient = clientId;
    } else if (authority == -1) {
      SendToClient(clientId, "CONT", "No authority");
      return;
    }
    if (m_values.contShutdown && ContainsNoCase(body, "shutdown")) {
      SendToClient(0, "CONT", "About to shutdown");
      Shutdown();
      return;
    }
  }
  if (m_strMsgFormat.compare(QLatin1String("Binary"), Qt::CaseInsensitive) == 0) {
    const std::vector<char> copy(body, body + std::max(bodyLength, 0));
    SendHexEcho(clientId, bodyLength, "CBIN", copy.data());
  }
  DeliverToInstrument(clientId, bodyLength, head, body);
}

void CTamselDocBase::Shutdown() {
  SetModifiedFlag(false);
  if (!m_pView) return;
  m_pView->RemoveLockFile();
  m_pView->CloseConsole();
  m_pView->PostCloseMainWindow();
}

// ---------------------------------------------------------------------------
// Document

bool CTamselDocBase::OnNewDocument() {
  if (m_pView) m_pView->ClearLog();
  m_nOwnerClient = 0;
  if (m_values.optionsReset == hostfw::OptionsReset::AtNewDocument) ResetOptions();
  SetPathName({});
  SetModifiedFlag(false);
  return true;
}

bool CTamselDocBase::OnOpenDocument(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    plat::messageBox(QStringLiteral("Cannot open %1.").arg(path));
    return false;
  }
  // The log is kept byte for byte: one character a byte.
  const QString text = QString::fromLatin1(file.readAll());
  if (m_pView) m_pView->SetLogText(text);
  SetPathName(QFileInfo(path).absoluteFilePath());
  SetModifiedFlag(false);
  if (CTamselApp* app = CTamselApp::Instance()) app->AddToRecentFileList(GetPathName());
  return true;
}

bool CTamselDocBase::OnSaveDocument(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    plat::messageBox(QStringLiteral("Cannot save %1.").arg(path));
    return false;
  }
  const QByteArray bytes = m_pView ? m_pView->LogText().toLatin1() : QByteArray();
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    plat::messageBox(QStringLiteral("Cannot save %1.").arg(path));
    return false;
  }
  SetPathName(QFileInfo(path).absoluteFilePath());
  SetModifiedFlag(false);
  if (CTamselApp* app = CTamselApp::Instance()) app->AddToRecentFileList(GetPathName());
  return true;
}

QString CTamselDocBase::GetTitle() const {
  return m_strPathName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_strPathName).fileName();
}

bool CTamselDocBase::SaveModified() {
  if (!m_bModified || !plat::displayPresent()) return true;
  const auto answer =
      QMessageBox::question(DialogParent(), m_values.appTitle, QStringLiteral("Save changes to %1?").arg(GetTitle()),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::No) return true;
  QString path = m_strPathName;
  if (path.isEmpty()) path = QFileDialog::getSaveFileName(DialogParent(), QStringLiteral("Save As"), GetTitle());
  return !path.isEmpty() && OnSaveDocument(path);
}

// ---------------------------------------------------------------------------
// Commands and hooks

void CTamselDocBase::OnOptions() {
  COptions dlg(m_values.optionsLayout, DialogParent());
  dlg.m_strMsgFormat = m_strMsgFormat;
  dlg.m_bControllerTestMode = m_bControllerTestMode;
  dlg.m_bServerTestMode = m_bServerTestMode;
  OnOptionsOpening(dlg);
  const bool accepted = dlg.exec() == QDialog::Accepted;
  // Whatever closed the dialog: its fields hold what the last read of the
  // controls found.
  m_strMsgFormat = dlg.m_strMsgFormat;
  m_bControllerTestMode = dlg.m_bControllerTestMode;
  m_bServerTestMode = dlg.m_bServerTestMode;
  OnOptionsClosed(dlg, accepted);
}

bool CTamselDocBase::OnCommand(int) { return false; }

bool CTamselDocBase::HasCommand(int) const { return false; }

bool CTamselDocBase::OnViewTimer(unsigned) { return false; }

void CTamselDocBase::OnOptionsOpening(COptions&) {}

void CTamselDocBase::OnOptionsClosed(COptions&, bool) {}

void CTamselDocBase::OnInternalReply(int, const char*, const char*) {}
