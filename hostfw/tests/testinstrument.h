#pragma once
// The test servers' instrument: it answers every message it is handed, at
// once unless the body asks for something else (first word, any case):
//
//   later          the answer comes 300 ms later
//   threads N      N answers, each with a log line, from a thread of its own
//   everyone       the answer goes to every connected client (client id 0)
//   length N       the answer's body is N characters long
//   internal       an answer to the internal client -1
//
// Any other body is answered with the same head and "Answer to " followed by
// the body.
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/msgtarget.h"

class CTamselDoc;

class CInstrument {
 public:
  CInstrument();
  ~CInstrument();
  CInstrument(const CInstrument&) = delete;
  CInstrument& operator=(const CInstrument&) = delete;

  void OnClientMessage(int clientId, int bodyLength, char* head, char* body);

  CTamselDoc* m_pDoc = nullptr;
  int m_nMessages = 0;  // messages handed to the instrument

 private:
  struct Reply {
    int clientId;
    std::string head;
    std::string body;
  };
  plat::MessageTarget m_timer;
  std::deque<Reply> m_later;
  std::vector<std::thread> m_workers;
};
