#pragma once
// What colpex puts on the wire for a typed line and for "Send File": the
// rules of the two modes (padding, the "\r\n" escapes, test-mode numbering),
// the Load command built around a file's text, and the number of Iridium
// SBD messages a text needs. Pure functions over text, no sockets; called
// by the window on the user-interface thread and by the tests.
#include <string>
#include <string_view>

namespace colpex {

// The four characters backslash, r, backslash, n: typed in a line, they
// stand for CR LF.
inline constexpr std::string_view kEscapedLineEnd = "\\r\\n";

// Most bytes of a file that "Send File" sends.
inline constexpr int kMaxFileBytes = 6000;
// Data bytes of one binary SBD message (340 bytes less its 5-byte header).
inline constexpr int kSbdDataBytes = 335;

// The line as sent in normal mode, before the head is split off: shorter
// than 4 characters gets five blanks, exactly 4 one blank; then every
// escaped line end becomes CR LF, from the left, unless it stands at the
// very start of the text (which ends the replacing).
std::string normalText(std::string text);

// The line as sent in test mode: shorter than 5 characters becomes "INFO1";
// then ": message number <n>" with n the line's number.
std::string testText(std::string text, int number);

// The frame of a text: the first 4 characters are the head, the rest the
// body ("INFO0005\r\nError" when the body is 9999 bytes or longer).
std::string frameOf(const std::string& text);

// A typed line as colpex sends it. *sentCount is the number of lines sent
// since the program started; it grows by one (test mode numbers the line
// with it).
std::string typedLineFrame(const std::string& line, bool normalMode, int* sentCount);

// The line "Send File" types for a file's text: a Load of one record
// labelled "message" with the default position (escapes become CR LF in
// normal mode).
std::string loadLine(std::string_view fileText);

// How many binary SBD messages the warning names for n bytes (n / 335 + 1);
// the warning is shown for more than 335 bytes only.
inline int sbdMessagesFor(int n) { return n / kSbdDataBytes + 1; }
inline bool needsSbdWarning(int n) { return n > kSbdDataBytes; }

}  // namespace colpex
