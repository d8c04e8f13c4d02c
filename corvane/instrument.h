#pragma once
// CInstrument: corvane's instrument, what the transmitter server does with
// the client messages the host framework hands it. It reads the body's first
// words, maps them onto the transmitter's operations (CTransmitter, from
// which it derives) and answers the sender at once with a short text;
// everything that happens later reaches the clients as INFO texts from the
// transmitter thread.
//
// Threads: OnClientMessage runs on the host's main thread, one message at a
// time. "Configure" blocks it while the ports are probed (about 100 ms per
// scan, plus the writes).
#include "corvane/transmitter.h"

class CInstrument : public CTransmitter {
 public:
  // Reads "baud" and "comport" (missing values written back as 4800, COM1).
  CInstrument();

  // The framework's hook: one client message (body length = frame length
  // less 10; the body is NUL-terminated and may hold zero bytes before it).
  void OnClientMessage(int clientId, int bodyLength, char* head, char* body);
  // Every new document: no transmitter configured, the document's settings
  // copied in.
  void NewDocument();
  // "CONT" Stop, also for the Options dialog (client 0).
  void OnStop(int clientId);

 private:
  void reply(int clientId, const char* head, const char* text);
  void OnConfigure(int clientId, const std::string& kind, const std::string& option);
  void OnLoad(int clientId, std::string_view body);
  void OnTransmit(int clientId, bool next);
};
