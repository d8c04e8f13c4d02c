#include "platform/tests/support/clientrun.h"

#include "platform/tests/support/loopclient.h"

namespace oxartest {

ClientOutcome finishClient(QProcess& p, int ms) {
  ClientOutcome r;
  loopclient::PumpUntil([&] { return p.state() == QProcess::NotRunning; }, ms);
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished(5000);
    return r;
  }
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

}  // namespace oxartest
