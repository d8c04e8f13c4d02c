#include "simtest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace devsimtest {

SimWorld::SimWorld() : World(0.05, QStringLiteral("devsim")) { enter(); }

QStringList control(SimProcess& sim, const QString& line) {
  bool ok = false;
  QStringList out = sim.control(line, &ok);
  EXPECT_TRUE(ok) << "control command: " << line.toStdString() << ": " << out.join(" | ").toStdString();
  if (!out.isEmpty() && (out.last() == "ok" || out.last().startsWith("error"))) out.removeLast();
  return out;
}

QString controlError(SimProcess& sim, const QString& line) {
  bool ok = false;
  const QStringList out = sim.control(line, &ok);
  if (ok) return {};
  if (out.isEmpty() || !out.last().startsWith("error ")) return "no answer";
  return out.last().mid(6);
}

QStringList mapLines(const oxartest::World& world) {
  QStringList lines;
  for (const QString& l : readText(world.serialMap()).split('\n', Qt::SkipEmptyParts))
    if (!l.trimmed().startsWith('#')) lines << l;
  return lines;
}

bool Port::open(const QString& name, const QString& definition) {
  return port_.open(name) && port_.configure(definition);
}

int Port::readOnce(QByteArray* into) {
  char chunk[512];
  const int n = port_.read(chunk, sizeof chunk);
  if (n > 0) into->append(chunk, n);
  return n;
}

QByteArray Port::readFor(int ms) {
  QByteArray got;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    if (readOnce(&got) <= 0) QThread::msleep(2);
  }
  return got;
}

QByteArray Port::readUntil(const QByteArray& end, int ms, bool contains) {
  QByteArray got;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    const int n = readOnce(&got);
    if (contains ? got.contains(end) : got.endsWith(end)) break;
    if (n < 0) break;
    if (n == 0) QThread::msleep(2);
  }
  return got;
}

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace devsimtest
