#pragma once
// CTamselDoc of sondrel: the host framework's document over sondrel's
// instrument, with what the recorder server adds: the time-stamp mode and
// the internal client -1 that sets it, the Tools commands "&Count && Time
// Stamp" (32784) and "&Instrument" (32776), a fresh recorder link at every
// new document, and view timer 1054 that reads the recorder's answers.
#include "hostfw/programvalues.h"
#include "hostfw/tamseldoc.h"
#include "sondrel/instrument.h"

class CTamselDoc : public CTamselDocT<CInstrument> {
 public:
  static constexpr unsigned kTimerRead = 1054;
  static constexpr int kFirstReadMs = 1000;
  static constexpr int kReadMs = 200;
  // sondrel's own addressee of the library's answers.
  static constexpr int kInternalClient = -1;

  explicit CTamselDoc(const hostfw::ProgramValues& values);

  // The framework's new document, then a fresh link to the library.
  bool OnNewDocument() override;
  bool HasCommand(int id) const override;
  bool OnCommand(int id) override;
  // Starts the read timer: 1000 ms, then 200 ms.
  void OnViewInitialUpdate() override;
  bool OnViewTimer(unsigned id) override;
  // An answer for the internal client: takes the time-stamp mode the
  // library confirms; nothing is sent anywhere.
  void OnInternalReply(int clientId, const char* head, const char* body) override;

  // Tools > "&Count && Time Stamp": the Time stamp dialog and, on OK, the
  // internal continuation that asks the library for the chosen mode.
  void OnCountTimeStamp();

  // What the time variable of the data output refers to, as the library
  // last confirmed: 1 the sample time, 0 the processing time in the computer.
  int m_nTimeStamp = 1;

 private:
  // Timer 1054 runs at its 200 ms period (after its first expiry).
  bool m_bReadAtPeriod = false;
};

namespace sondrel {

// sondrel's values for the host framework.
const hostfw::ProgramValues& Values();

}  // namespace sondrel
