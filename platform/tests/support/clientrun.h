#pragma once
// A command-line client (xbtdrop, uplink) run by a test as a process: what
// it left when it ended. Used on the test's main thread; events are
// processed while it runs, so servers in the test process go on serving.
#include <QProcess>
#include <QString>

namespace oxartest {

struct ClientOutcome {
  int status = -1;  // the exit code; -1 when it crashed or was killed
  QString out, err;
};

// Waits at most ms for `p` to end. A client still running then is killed
// and gives status -1 and no output.
ClientOutcome finishClient(QProcess& p, int ms);

}  // namespace oxartest
