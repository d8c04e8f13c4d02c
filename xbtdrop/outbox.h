#pragma once
// The outbox: reports made from saved profiles that have not yet gone
// ashore, one file per report in a folder beside the profiles
// (<profiles>/outbox/). The sender (sender.*) puts a report here before it
// tries to send it and removes it only after corvane reported "Transmit
// finished" for it, so a report is never lost: corvane not running, a
// failed transmission, Ctrl-C or a crash all leave it here for
// `xbtdrop --send-outbox`. Main thread; plain files, no sockets.
//
// A file is named <made>-<kind>-<label>.rec: <made> the UTC time it was put
// here (yyyyMMddTHHmmsszzzZ, so that name order is the order they were
// made), <kind> "iridium" (a BATHY report, text) or "argos" (the compact
// form, binary), <label> the record's label for corvane (the profile's
// name). The file holds exactly the record's bytes. It is written under a
// temporary name, flushed to the disk and renamed, so a file of this form is
// always whole.
#include <QByteArray>
#include <QString>
#include <vector>

namespace xbtdrop {

struct OutboxEntry {
  QString path;
  QString kind;   // "iridium" or "argos"
  QString label;
};

// Puts a report into `folder` (made when missing); false with the reason.
bool putInOutbox(const QString& folder, const QString& kind, const QString& label, const QByteArray& data,
                 OutboxEntry* entry, QString* error);

// The reports waiting in `folder`, oldest first (none when it does not exist).
std::vector<OutboxEntry> outboxEntries(const QString& folder);

// A report's bytes (at most the record size corvane takes); false with the reason.
bool readOutboxEntry(const OutboxEntry& entry, QByteArray* data, QString* error);

// Removes a report that went ashore, and makes the removal durable.
bool removeFromOutbox(const OutboxEntry& entry, QString* error);

}  // namespace xbtdrop
