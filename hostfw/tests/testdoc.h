#pragma once
// The test servers' document: the framework's document with the test
// instrument, a Tools entry, an internal client and an extra view timer, as
// a server program supplies them.
#include <QString>

#include "hostfw/programvalues.h"
#include "hostfw/tamseldoc.h"
#include "testinstrument.h"

class CTamselDoc : public CTamselDocT<CInstrument> {
 public:
  static constexpr unsigned kTimerRead = 1054;

  explicit CTamselDoc(const hostfw::ProgramValues& values);

  bool OnNewDocument() override;
  bool HasCommand(int id) const override;
  bool OnCommand(int id) override;
  void OnViewInitialUpdate() override;
  bool OnViewTimer(unsigned id) override;
  void OnInternalReply(int clientId, const char* head, const char* body) override;

  int m_nNewDocuments = 0;
  int m_nReadTicks = 0;
};

namespace hostfw {

// The test program's values, with the rules of one of the two servers:
// "sondrel" (CONT shutdown, Exit removes the lock file, internal clients,
// options kept over File > New, server options only) or "corvane" (none of
// those, options reset at every new document, grouped dialog).
ProgramValues TestValues(const QString& rules);

}  // namespace hostfw
