// hostfw_testserver: a server program made of the host framework and the
// test instrument. HOSTFW_TEST_RULES=corvane gives it the transmitter
// server's rules, anything else the recorder server's.
#include "hostfw/tamselapp.h"
#include "testdoc.h"

int main(int argc, char** argv) {
  const hostfw::ProgramValues values = hostfw::TestValues(qEnvironmentVariable("HOSTFW_TEST_RULES"));
  return CTamselApp::Run<CTamselDoc>(argc, argv, values);
}
