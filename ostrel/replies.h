#pragma once
// Bounded readers for the texts that reach the library: recorder replies,
// continuation lines and Configure parameters.
//
// Every reader works on a string_view and never looks past its end, however
// long or strange the text; numbers saturate instead of overflowing.
#include <string>
#include <string_view>

namespace ostrel {

std::string lowerCase(std::string_view text);
bool isBlank(char c);  // white space as the C library sees it
std::string_view trimLeft(std::string_view text);
std::string removeSpaces(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);

// Scanners in the manner of sscanf conversions, each skipping leading white
// space and advancing pos past what it read. False (pos unchanged) when
// nothing could be read.
bool scanInt(std::string_view text, std::size_t& pos, int& out, int width = 0);  // "%d", "%2d"
bool scanDouble(std::string_view text, std::size_t& pos, double& out);          // "%f"
bool scanWord(std::string_view text, std::size_t& pos, std::string& out,
              std::size_t maxLength = 64);  // "%s", longer words cut

// The integer at the start of a text, as atoi reads it (0 when none).
int leadingInt(std::string_view text);

// Drops the last two characters of a reply line longer than one character
// (the CR LF the recorder ends its lines with).
std::string dropLineEnd(std::string_view reply);

// The word after "ersion" in a reply to "V\r" (empty when none).
std::string firmwareVersion(std::string_view reply);
// Byte-wise comparison of at most n bytes, as strncmp.
int compareVersion(std::string_view version, const char* reference, std::size_t n);

// Scale and offset from a reply holding "p4 pass:" followed by two numbers
// and a CR. The reply must be longer than 23 characters. Scale above 100 is
// given in units of 1/10000.
bool prelaunchNumbers(std::string_view reply, double& scale, double& offset);

// Hardware details text from the replies to "V\r", "hv\r", "hs\r", "hm\r",
// "hc\r" and "hd\r" (each as read, lower-cased, before its line end is
// dropped). firmwareOnly: the version is below 2.01 and only "V\r" was asked.
struct DetailReplies {
  std::string version, name, serial, model, calibration, date;
};
bool detailsNeedOnlyVersion(std::string_view versionReply);
bool detailsUnrecognised(std::string_view nameReply);
std::string hardwareDetails(const DetailReplies& replies, bool firmwareOnly);

}  // namespace ostrel
