// corvane: the transmitter server. Its clients hand it text records, which
// it queues and sends ashore through an Iridium SBD modem on a serial port,
// reporting every step back to them; messages waiting at the gateway come
// back and are stored.
#include "corvane/corvanedoc.h"
#include "hostfw/tamselapp.h"

int main(int argc, char** argv) { return CTamselApp::Run<CTamselDoc>(argc, argv, corvane::Values()); }
