#pragma once
// CTamselDoc of corvane: the host framework's document over corvane's
// instrument, with the transmitter's settings the Options dialog binds to
// and the Configure option m_bAsciiSbd. Every new document reads the
// settings of "Software\OXAR\OxarXBT\Corvane" (missing values written back)
// and leaves the transmitter unconfigured.
//
// Threads: the host's main thread. The transmitter takes copies of these
// fields (CTransmitter::ApplySettings) for its thread.
#include "corvane/instrument.h"
#include "hostfw/programvalues.h"
#include "hostfw/tamseldoc.h"

class CTransmitterOptions;

class CTamselDoc : public CTamselDocT<CInstrument> {
 public:
  explicit CTamselDoc(const hostfw::ProgramValues& values);

  bool OnNewDocument() override;
  // Tools > "&Serial Port" (32776): the transmitter's port setup.
  bool HasCommand(int id) const override;
  bool OnCommand(int id) override;
  // The Options dialog's transmitter groups (transmitteroptions.h): filled
  // from these fields; after closing, the fields, the transmitter and the
  // settings updated, and a change of software managed cycling stops the
  // transmission as a client's Stop does, answered to every client.
  void OnOptionsOpening(COptions& dlg) override;
  void OnOptionsClosed(COptions& dlg, bool accepted) override;
  // Reads the five settings; a missing one is written back (see the .cpp).
  void LoadTransmitterSettings();

  int m_bRapidTest = 0;            // ARGOS WildCat rapid test mode; not stored, 0 at every new document
  int m_bSwManaged = 1;            // "swmanagedmode": ARGOS messages cycled by corvane (1) or by the WildCat
  double m_dTransmitPeriod = 0.5;  // "transmitperiod" / 100: fraction of the ARGOS transmit duration
  int m_bWildcatAutoFind = 1;      // "wildcatautofind": scan every port for the WildCat
  int m_bIridiumAutoFind = 1;      // "iridiumautofind": scan every port for the modem
  int m_bIridiumLog = 0;           // "iridiumlog": write the Iridium activity log
  int m_bAsciiSbd = 0;             // set by "Configure ... ascii": SBD messages without header

 private:
  // The Options dialog's transmitter part while the dialog is open (a child
  // of the dialog, made in OnOptionsOpening).
  CTransmitterOptions* m_pTxOptions = nullptr;
};

namespace corvane {

// corvane's values for the host framework.
const hostfw::ProgramValues& Values();

}  // namespace corvane
