#pragma once
// CInstrument: sondrel's instrument, what the recorder server does with the
// client messages the host framework hands it, and the read loop that
// relays the recorder interface library's answers.
//
// sondrel interprets almost nothing: a message whose head is "CONT" or
// "RQST" (any case) goes, body unchanged and with the sender's client id,
// to the library as a continuation or a request; any other head is answered
// "Unknown Message" under the head in lower case.
//
// Threads: everything here is called on the user-interface thread, which
// never waits for the recorder. Continuations go to the continuation worker
// and requests to the request worker (RecorderWorker), each in the order
// they came; the library answers through its queue. ReadRecorder takes every
// queued answer and hands each to the document's SendToClient (client 0:
// every client; -1: sondrel's own internal client): at once after every
// call a worker has finished and every run of the continuation worker's
// event loop (the library's drop timer, which queues the DATA lines), and
// on view timer 1054 every 200 ms (a safety net).
#include <memory>

namespace plat {
class MessageTarget;
}
class CTamselDoc;
class CBanduPelioLink;
class RecorderWorker;

class CInstrument {
 public:
  // How long (real milliseconds, both workers together) the end of the
  // program waits for calls of the library that still run (a step on a
  // recorder that does not answer lasts some 8 s). Calls still queued are
  // dropped.
  static constexpr int kFinishMs = 12000;

  CInstrument();
  // Ends the workers (see kFinishMs).
  ~CInstrument();
  CInstrument(const CInstrument&) = delete;
  CInstrument& operator=(const CInstrument&) = delete;

  // The framework's hook: one client message (body length = frame length
  // less 10; the head buffer may be changed in place).
  void OnClientMessage(int clientId, int bodyLength, char* head, char* body);
  // A fresh link, which loads and initialises the library (every new document).
  void CreateLink();
  // Drains the library's answer queue to the clients.
  void ReadRecorder();
  // Tools > "&Instrument": the Instrument Setup dialog (142).
  void InstrumentSetup();

  // Queues a continuation / a request of `clientId` for its worker (the
  // text is copied). Nothing happens before the first link is made.
  void submitContinuation(int clientId, const char* text);
  void submitRequest(int clientId, const char* text);
  // A call of the library is running or queued on either worker.
  bool workersBusy() const;

  // The current link (null before the first new document). A caller keeps
  // the pointer for the length of its call, so a link replaced meanwhile
  // lives until that call has returned.
  std::shared_ptr<CBanduPelioLink> Link() const { return m_pLink; }

  CTamselDoc* m_pDoc = nullptr;

 private:
  std::shared_ptr<CBanduPelioLink> m_pLink;
  // On the user-interface thread: a worker's "call done" becomes a read.
  std::unique_ptr<plat::MessageTarget> m_pDone;
  std::unique_ptr<RecorderWorker> m_pContinuations;
  std::unique_ptr<RecorderWorker> m_pRequests;
};
