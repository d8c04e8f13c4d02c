#include "kit.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace xbtdroptest {

Outcome Xbtdrop(const sondreltest::World& world, const QStringList& args, int ms) {
  QProcess p;
  p.setProcessEnvironment(world.environment());
  p.start(QStringLiteral(XBTDROP_PROGRAM), args);
  if (!p.waitForStarted(10000)) return {};
  return oxartest::finishClient(p, ms);
}

CsvProfile ReadProfile(const QString& path) {
  CsvProfile p;
  p.path = path;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return p;
  for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1String("# "))) {
      const qsizetype colon = line.indexOf(QLatin1String(": "));
      if (colon > 0) p.meta[line.mid(2, colon - 2)] = line.mid(colon + 2);
    } else if (p.columns.isEmpty()) {
      p.columns = line;
    } else {
      p.rows.push_back(line.split(','));
    }
  }
  return p;
}

std::vector<CsvProfile> Profiles(const QString& folder, const QString& pattern) {
  std::vector<CsvProfile> out;
  for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files, QDir::Name))
    out.push_back(ReadProfile(QDir(folder).filePath(name)));
  return out;
}

}  // namespace xbtdroptest
