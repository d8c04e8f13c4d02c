#pragma once
// The host document: what the framework does with every client message, the
// replies, the log, authority and shutdown, the framework's options and the
// log's file operations.
//
// CTamselDocBase holds all of it. CTamselDocT<Instrument> adds the program's
// one instrument and hands it every client message the framework does not
// keep for itself, by calling Instrument::OnClientMessage by name. A
// program's own document derives from CTamselDocT<CInstrument>, sets the
// instrument's document pointer in its constructor and overrides the hooks
// below for its own commands, timers, dialogs and internal client:
//
//   class CTamselDoc : public CTamselDocT<CInstrument> {
//    public:
//     explicit CTamselDoc(const hostfw::ProgramValues& v) : CTamselDocT(v) { m_Instrument.m_pDoc = this; }
//   };
//   int main(int argc, char** argv) { return CTamselApp::Run<CTamselDoc>(argc, argv, kValues); }
//
// The instrument calls CTamselDoc::SendToClient and CTamselDoc::AddToLog,
// from any thread.
#include <QObject>
#include <QString>
#include <string>

#include "hostfw/programvalues.h"

class CTamselView;
class COptions;

class CTamselDocBase : public QObject {
  Q_OBJECT

 public:
  explicit CTamselDocBase(const hostfw::ProgramValues& values);
  ~CTamselDocBase() override;

  const hostfw::ProgramValues& Values() const { return m_values; }
  void SetView(CTamselView* view) { m_pView = view; }
  CTamselView* GetView() const { return m_pView; }

  // --- The instrument's side of the contract (any thread) ---------------
  // Frames the reply and sends it to the client (0: every connected client),
  // then logs it. Called from another thread, the call is carried to the
  // user-interface thread, in order, and done there.
  void SendToClient(int clientId, const char* head, const char* body);
  // One line for the activity log; any thread, as SendToClient.
  void AddToLog(const char* text);

  // --- Dispatch ------------------------------------------------------------
  // One client message: frame length, head buffer (4 characters and a NUL;
  // the instrument may change it) and NUL-terminated body.
  void HandleClientMessage(int clientId, int frameLength, char* head, char* body);
  // 1 the client holds authority, 0 no connected client does, -1 another
  // connected client does.
  int CheckAuthority(int clientId);
  void LogFromClient(int clientId, int bodyLength, const char* head, const char* body);
  void SendHexEcho(int clientId, int bodyLength, const char* head, const char* body);
  // Ends the program on a client's request: the lock file goes.
  void Shutdown();

  // --- Document ------------------------------------------------------------
  // A new document: the log emptied, no authority holder; the options reset
  // when the program resets them at every new document. Programs extend it
  // (and call it first).
  virtual bool OnNewDocument();
  bool OnOpenDocument(const QString& path);
  bool OnSaveDocument(const QString& path);
  // Asks whether to save a changed log (only with a display). False: cancel.
  bool SaveModified();
  bool IsModified() const { return m_bModified; }
  void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
  QString GetPathName() const { return m_strPathName; }
  void SetPathName(const QString& path) { m_strPathName = path; }
  // The file name, or "Untitled".
  QString GetTitle() const;

  // --- Commands --------------------------------------------------------------
  // Tools > "&Options..." (32782).
  void OnOptions();
  // A menu command the program's document handles (Tools 32776, 32784, ...).
  // True when handled.
  virtual bool OnCommand(int id);
  // Whether the program's document handles the command (else it is shown
  // disabled).
  virtual bool HasCommand(int id) const;

  // --- Hooks for the program -------------------------------------------------
  // The view is set up for a new document (start extra view timers here).
  virtual void OnViewInitialUpdate() {}
  // A view timer the framework does not own. True when handled.
  virtual bool OnViewTimer(unsigned id);
  // The Options dialog before it is shown and after it closed (the
  // framework's values are copied first in both directions).
  virtual void OnOptionsOpening(COptions& dlg);
  virtual void OnOptionsClosed(COptions& dlg, bool accepted);
  // A reply to a negative client id, when the program has internal clients.
  virtual void OnInternalReply(int clientId, const char* head, const char* body);

  // --- Fields ----------------------------------------------------------------
  int m_nOwnerClient = 0;         // the client that holds authority, 0 none
  QString m_strMsgFormat;         // "ASCII" or "Binary"
  int m_bServerTestMode = 0;
  int m_bControllerTestMode = 0;

 protected:
  // Hands a client message to the program's instrument.
  virtual void DeliverToInstrument(int clientId, int bodyLength, char* head, char* body) = 0;
  void ResetOptions();

 private:
  bool OnUserInterfaceThread() const;
  void SendFrame(const std::string& frame, int clientId, const char* head, const char* rawBody);

  const hostfw::ProgramValues m_values;
  CTamselView* m_pView = nullptr;
  bool m_bModified = false;
  QString m_strPathName;
};

template <class Instrument>
class CTamselDocT : public CTamselDocBase {
 public:
  explicit CTamselDocT(const hostfw::ProgramValues& values) : CTamselDocBase(values) {}

  // The document's one instrument, made with the document.
  Instrument m_Instrument;

 protected:
  void DeliverToInstrument(int clientId, int bodyLength, char* head, char* body) final {
    m_Instrument.OnClientMessage(clientId, bodyLength, head, body);
  }
};
