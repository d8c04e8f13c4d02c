#pragma once
// The SBD vocabulary of the 9600-family modem as plain functions: how an
// extended session (AT+SBDIX, AT+SBDIXA) turns out for a given signal,
// session knob and forced MO status; the reply lines of the status, system
// time, revision and registration commands; the location a session may
// carry. The modem (iridium/modem.*) calls them on the simulator's thread;
// they hold no state, so the tests check them by tables.
#include <QByteArray>
#include <QDateTime>
#include <QStringList>

namespace devsim::sbd {

// MO status codes of an extended session (the AT command reference's table).
enum MoStatus {
  kMoSent = 0,             // MO message, if any, transferred
  kMoSentMtTooBig = 1,     // transferred, but the waiting MT message was too big
  kMoSentNoLocation = 2,   // transferred, but the location update was refused
  kRfDrop = 18,            // connection lost
  kNoNetworkService = 32,  // unable to initiate the call
  kRadioDisabled = 34,     // AT*R0
};

// 0 to 4 are success codes (3 and 4 reserved, success if used); every other
// code is a failed session.
bool moSucceeded(int moStatus);

// What an extended session does. With no forced status the outcome follows
// the radio, the signal and the session knob: the radio off gives "radio
// disabled", no signal "no network service", a failing session an RF drop.
struct SessionPlan {
  int moStatus = kMoSent;
  bool succeeded = true;   // the MO message went ashore and the MOMSN advances
  bool deliverMt = true;   // the oldest waiting MT message comes aboard
  bool registers = true;   // the session's location update was accepted
};
SessionPlan planSession(int signal, bool sessionOk, int forcedMoStatus, bool radioOn = true);

// "+SBDIX: 0, 12, 1, 3, 20, 0": a blank after the colon and each comma. The
// answer to AT+SBDIXA has the same shape and prefix.
QByteArray sbdixLine(int moStatus, int momsn, int mtStatus, int mtmsn, int mtLength, int mtQueued);
// "+SBDS: <MO flag>, <MOMSN>, <MT flag>, <MTMSN>"; MTMSN is -1 with an empty
// MT buffer.
QByteArray sbdsLine(bool moHeld, int nextMomsn, bool mtHeld, int bufferMtmsn);
// "+SBDSX: ..." adds the ring-alert flag and the messages waiting at the
// gateway as the last session reported them.
QByteArray sbdsxLine(bool moHeld, int nextMomsn, bool mtHeld, int bufferMtmsn, bool ringFlag, int waiting);
// "SBDTC: Outbound SBD Copied to Inbound SBD: size = N"
QByteArray sbdtcLine(int size);
// "+AREG:<event>,<reg error>"
QByteArray aregLine(int event, int error);

// The Iridium system time as AT-MSSTM gives it: 90 ms frame ticks since the
// epoch, a 32-bit counter in lower-case hexadecimal without leading zeroes
// (it wraps about every 12.2 years), or "no network service".
QByteArray msstmLine(const QDateTime& now, const QDateTime& epoch, bool service);
// The epoch of the current Iridium time era: 2014-05-11 14:23:55 UTC.
QDateTime defaultEpoch();

// The lines of AT+CGMR for a call processor version such as "TA16005".
QStringList revisionLines(const QByteArray& firmware);

// The optional location of AT+SBDIX=/AT+SBDREG=: "[+|-]DDMM.MMM,[+|-]dddMM.MMM"
// with degrees latitude 00-89, longitude 000-179, minutes 00-59.
bool validLocation(const QByteArray& text);

}  // namespace devsim::sbd
