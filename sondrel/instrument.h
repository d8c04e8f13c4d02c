#pragma once
// CInstrument: sondrel's instrument, what the recorder server does with the
// client messages the host framework hands it, and the read loop that
// relays the recorder interface library's answers.
//
// sondrel interprets almost nothing: a message whose head is "CONT" or
// "RQST" (any case) goes, body unchanged and with the sender's client id,
// to the library as a continuation or a request; any other head is answered
// "Unknown Message" under the head in lower case. The library queues its
// answers; ReadRecorder, run by view timer 1054 every 200 ms, takes them all
// and hands each to the document's SendToClient (client 0: every client;
// -1: sondrel's own internal client).
#include <memory>

class CTamselDoc;
class CBanduPelioLink;

class CInstrument {
 public:
  CInstrument();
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

  // The current link (null before the first new document). A caller keeps
  // the pointer for the length of its call, so a link replaced meanwhile
  // lives until that call has returned.
  std::shared_ptr<CBanduPelioLink> Link() const { return m_pLink; }

  CTamselDoc* m_pDoc = nullptr;

 private:
  std::shared_ptr<CBanduPelioLink> m_pLink;
};
