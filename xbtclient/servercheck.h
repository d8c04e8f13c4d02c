#pragma once
// Which server program answers on a port: the two servers of the suite by
// kind, their names, and the reading of the socket server's answer to
// "Get Host Program" ("Host Program:Sondrel") into a verdict and, when it is
// not the server wanted, the sentence that says what was found
// ("port 58296 is corvane, not sondrel").
//
// Pure functions over text, no sockets; called by the connections of this
// library (any thread) and by the tests.
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace xbtclient {

enum class ServerKind { Sondrel, Corvane };

// The program's name as users type it: "sondrel", "corvane".
const char* serverName(ServerKind kind);
// The host name the program gives its socket server: "Sondrel", "Corvane".
const char* hostNameOf(ServerKind kind);
// The port the program serves unless told otherwise.
int defaultPort(ServerKind kind);

// The host name in a "SERV" body that answers "Get Host Program"; nothing
// when the body is not that answer.
std::optional<std::string> hostProgramIn(std::string_view servBody);

enum class HostVerdict {
  Wanted,    // the server asked for
  Unnamed,   // a server of the suite that has not set its name yet (starting)
  Other,     // another program
};
HostVerdict judgeHost(std::string_view hostName, ServerKind wanted);

// Why a port is not the server wanted, from the host name it gave:
// "port 58296 is corvane, not sondrel"; a name that is neither server's is
// quoted, its unprintable bytes shown as '?'.
QString wrongServerText(int port, std::string_view hostName, ServerKind wanted);

// Why a port that never gave a host name is not the server wanted.
enum class NoHostName {
  Garbled,  // it answered with bytes that are not frames
  Closed,   // it closed the connection
  Silent,   // nothing came within kIdentifyMs
};
QString noHostNameText(int port, ServerKind wanted, NoHostName why);

// How long a server has to say which program it is (real time: the socket
// layer answers it, no device in the way) ...
inline constexpr int kIdentifyMs = 3000;
// ... and how often one still setting its name is asked again (real time).
inline constexpr int kAskAgainMs = 100;

}  // namespace xbtclient
