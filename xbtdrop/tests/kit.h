#pragma once
// What xbtdrop's tests share: xbtdrop run as a process in a test's world,
// and its CSV profiles read back (metadata, columns, rows). Used on the
// test's main thread.
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "platform/tests/support/clientrun.h"
#include "sondrel/tests/kit.h"

namespace xbtdroptest {

using Outcome = oxartest::ClientOutcome;

// Runs xbtdrop in the world to its end (killed after ms).
Outcome Xbtdrop(const sondreltest::World& world, const QStringList& args, int ms = 90000);

struct CsvProfile {
  QString path;
  std::map<QString, QString> meta;  // the "# key: value" lines
  QString columns;                  // the column header
  std::vector<QStringList> rows;    // the fields of each row
};

// Reads one CSV profile.
CsvProfile ReadProfile(const QString& path);
// The CSV profiles in a folder whose names match `pattern`, in name order.
std::vector<CsvProfile> Profiles(const QString& folder, const QString& pattern = QStringLiteral("*.csv"));

}  // namespace xbtdroptest
