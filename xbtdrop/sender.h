#pragma once
// Ship to shore: the report of a drop's profile (the BATHY text for
// Iridium, the compact form for ARGOS) made by the profile library from the
// profile in memory, kept in the outbox (outbox.*) and handed to corvane
// through the client library's CorvaneJob, followed to "Transmit finished";
// and the outbox sent again, oldest first. Runs on the
// main thread after the drop (xbtdrop --send) or alone (--send-outbox).
#include <QString>

#include "options.h"
#include "xbtclient/corvanejob.h"
#include "xbtprofile/metadata.h"
#include "xbtprofile/profile.h"

namespace xbtdrop {

// How a send ended (also xbtdrop's exit status).
inline constexpr int kSent = 0;
inline constexpr int kNotMade = 1;       // no report could be made or kept
inline constexpr int kKeptInOutbox = 3;  // kept, not sent: retry with --send-outbox

class Sender {
 public:
  // The kind (--send), corvane's address, the call sign (--ship; empty: the
  // profile's) and the recorder code come from `options`.
  Sender(const Options& options, const QString& outbox) : o_(options), outbox_(outbox) {}
  // The report of the drop's profile, saved at `profilePath` (which names
  // the report): made, kept, sent.
  int SendProfile(const xbtprofile::Metadata& meta, const xbtprofile::Profile& profile, const QString& profilePath);
  // Every report in the outbox, oldest first, each removed once it went
  // ashore; stops at the first that does not go.
  int SendOutbox();
  // Ends the current transmission's wait (SIGINT, SIGTERM); the report stays.
  void Interrupt();

 private:
  // One record through corvane; true when it went ashore.
  bool Transmit(const QString& kind, const QString& label, const QByteArray& data, const QString& position);

  const Options& o_;
  const QString outbox_;  // the folder
  xbtclient::CorvaneJob* job_ = nullptr;
  bool interrupted_ = false;
};

// The position as corvane takes it (at most 10 characters, its latitude
// first): "33 51.000S".
QString corvanePosition(double latitude);

}  // namespace xbtdrop
