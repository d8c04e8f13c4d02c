// sondrel: the XBT recorder server. Its clients' requests and continuations
// go to the recorder interface library, which runs the drop on the recorder;
// every answer and every data line of a drop goes back to the clients.
#include "hostfw/tamselapp.h"
#include "sondrel/sondreldoc.h"

int main(int argc, char** argv) { return CTamselApp::Run<CTamselDoc>(argc, argv, sondrel::Values()); }
