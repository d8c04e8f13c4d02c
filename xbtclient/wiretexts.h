#pragma once
// The texts a client and a server of the suite must spell alike: the heads,
// the socket server's own request and answer, and the commands, requests
// and answers of the recorder server (sondrel) and the transmitter server
// (corvane) that the clients send or read. Every byte of them goes on the
// wire as it stands here.
//
// Header only, constants only: included by the client library and its
// programs, and by the servers' command readers (corvane's instrument,
// ostrel's messages and dispatcher), so that one spelling serves both
// sides. Callable from any thread.

namespace wire {

// The heads (compared without regard to case).
inline constexpr char kCont[] = "CONT";  // a command or its answer; needs authority
inline constexpr char kRqst[] = "RQST";  // a request for information
inline constexpr char kInfo[] = "INFO";  // an information answer or a report
inline constexpr char kData[] = "DATA";  // a recorder's data line
inline constexpr char kServ[] = "SERV";  // the socket server's own messages
inline constexpr char kExit[] = "EXIT";  // a request that the server shut down

// The socket server's own exchange: which program serves this port.
inline constexpr char kGetHostProgram[] = "Get Host Program";
inline constexpr char kHostProgram[] = "Host Program:";  // followed by the host name
// The host name before the server program has set its own.
inline constexpr char kUnnamedHost[] = "unknown";
// The host names the two servers give.
inline constexpr char kSondrelHost[] = "Sondrel";
inline constexpr char kCorvaneHost[] = "Corvane";

// Answers of either server program.
inline constexpr char kNoAuthority[] = "No authority";
inline constexpr char kAboutToShutdown[] = "About to shutdown";
inline constexpr char kSystemReset[] = "System reset";
inline constexpr char kNoHardwareDetected[] = "No hardware detected";
inline constexpr char kNoHardwareAvailable[] = "No hardware available";
inline constexpr char kUnknownMessage[] = "Unknown Message";
inline constexpr char kError[] = "Error";  // INFO: a recorder that did not answer

// sondrel: the drop's continuations and their passing answers.
inline constexpr char kHardwareQuery[] = "Hardware query";
inline constexpr char kHardwarePresent[] = "hardware present";  // within the hardware query's answer
inline constexpr char kConfigure[] = "Configure";
inline constexpr char kIsSetUp[] = " is set up";  // ends the Configure answer
inline constexpr char kPreloadChecks[] = "Carry out preload checks";
inline constexpr char kPassPreload[] = "Pass preload checks";
inline constexpr char kPassCanister[] = "Pass canister detected";
inline constexpr char kTestInsertion[] = "Test for probe insertion";
inline constexpr char kInsertionDetected[] = "Probe insertion detected";
inline constexpr char kInsertionNotYet[] = "Probe insertion not yet detected";
inline constexpr char kPrelaunchChecks[] = "Carry out prelaunch checks";
inline constexpr char kPassPrelaunch[] = "Pass prelaunch checks";
inline constexpr char kCommenceLaunch[] = "Commence launch";
inline constexpr char kPassLaunch[] = "Pass commence launch";
inline constexpr char kAbort[] = "Abort";
// sondrel: the read-only requests.
inline constexpr char kRequestData[] = "Request data";
inline constexpr char kConfigurationQuery[] = "Configuration query";
inline constexpr char kRequestCoefficients[] = "Request coefficients";
inline constexpr char kRequestInternalConfig[] = "Request Internal config";
inline constexpr char kSerialNumber[] = "Serial Number";
inline constexpr char kNotConfigured[] = "The system has not been configured";
// INFO: the library ended a drop whose lines came too slowly (a prefix).
inline constexpr char kEndedByTimeLimit[] = "Drop ended by time limit";

// corvane: requests and their answers.
inline constexpr char kConfigQuery[] = "Config query";
inline constexpr char kNoTransmitter[] = "NONE";  // the answer to "Config query" with nothing set up
inline constexpr char kStatus[] = "Status";
inline constexpr char kNoTransmitInProgress[] = "No transmit in progress";  // a prefix of the status text
inline constexpr char kTransmitInProgressAt[] = "Transmit in progress:";   // a prefix of the status text
// corvane: commands and their answers.
inline constexpr char kLoad[] = "Load";
inline constexpr char kAddedToQueue[] = "Added to queue";
inline constexpr char kFailToLoad[] = "Fail to load";
inline constexpr char kTransmitCurrent[] = "Transmit current";
inline constexpr char kQueueBusy[] = "Fail";
inline constexpr char kQueueEmpty[] = "No transmit - queue empty";
inline constexpr char kTransmitInProgress[] = "Transmit in progress";
inline constexpr char kCheckMailbox[] = "SBD";
inline constexpr char kCheckingForSbd[] = "Checking for SBD";
inline constexpr char kStop[] = "Stop";
inline constexpr char kStopped[] = "Stopped";
inline constexpr char kFailedToStop[] = "Failed to Stop";
// corvane: the reports sent to every client.
inline constexpr char kTransmitterAction[] = "Transmitter action: ";
inline constexpr char kTransmitFinished[] = "Transmit finished:";
inline constexpr char kMailboxMessage[] = "SBD\r\nmessage:\r\n";
inline constexpr char kNoActivity[] = "No transmitter activity";
inline constexpr char kActivityResumed[] = "Resume transmitter activity";

}  // namespace wire
