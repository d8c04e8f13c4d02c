#pragma once
// Probe kinds, fall-rate numbers and the conversion of drop lines into DATA
// lines.
//
// An XBT probe falls at a known rate, so the depth of sample n follows from
// the time since launch: z(t) = A*t - B*t*t. The recorder sends one raw value
// per sample (a resistance for thermistor probes, a sound-speed count for
// XSV probes); each becomes one DATA line of depth, converted value, raw
// value and time text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Device kinds (also the low bits of the configuration word).
constexpr int kDevicePelio = 1;
constexpr int kDeviceBanduUsb = 2;
constexpr int kDeviceBanduNetwork = 4;
constexpr std::uint32_t kDeviceBits = 0xF;

// "PELIO", "BANDUUSB", "BANDUNETWORK", or "" for any other kind.
const char* deviceWord(int kind);

struct ProbeKind {
  int bit;             // bit number in the configuration word
  const char* name;    // as named in the Configure parameters
  int code;            // probe code sent to the recorder
  const char* answer;  // answer text of a confirmed Configure
};

// The probe kind of a name (compared without regard to case), or null.
const ProbeKind* findProbe(std::string_view name);
// The probe kind set in a configuration word, or null.
const ProbeKind* probeOfConfiguration(std::uint32_t configuration);
bool isXsvProbe(std::uint32_t configuration);

// Recorder numbering groups, keyed on the serial number.
enum class SerialGroup { S0, S1, S2 };
SerialGroup serialGroup(int serial);
int extraSamples(int serial);

// The largest number of samples the configure command can carry (4 digits).
constexpr int kMaxSamples = 9999;
constexpr double kMaxDepthLimit = 4000.0;

// Number of samples for a drop to zmax (already limited), or -1 when the
// coefficients give none that the recorder can be asked for (A and B both 0,
// values that are not finite, or a count outside 1..9999).
int numberOfSamples(double b, double a, double zmax, double intervalMs, int serial);

// Depth in metres at t seconds after launch.
inline double depthAt(double a, double b, double t) { return a * t - b * t * t; }

// Time text of sample n in time-stamp mode "sample": "0:%02d:%05.3f".
std::string sampleTimeText(int n);

// Everything the conversion of one drop line needs to know.
struct ConversionSetup {
  std::uint32_t configuration = 0;  // probe kind bits choose the branch
  int serial = 0;                   // numbering group
  double a = 0, b = 0;              // fall-rate coefficients
  double intervalMs = 100.0;
  int timestampMode = 1;            // 1 sample, 0 process
};

// Converts drop line number k (1 for the first data line of the drop),
// received at receptionTime, into 0, 1 or 2 DATA lines (each ending CR LF).
// A line that does not begin with a number counts as a sample with the
// range's lower limit as its raw value, so numbering and depth stay right.
std::vector<std::string> convertDropLine(const ConversionSetup& setup, std::string_view line,
                                         std::string_view receptionTime, int k);

// The two value texts of one raw reading ("%10.3f"/"%10.2f" for XSV,
// "%10.1f"/"%10.3f" for thermistors).
struct ValueTexts {
  std::string converted;
  std::string raw;
};
ValueTexts convertRaw(bool xsv, std::string_view line);

// Coefficient report for "Request coefficients".
std::string coefficientReport(double offset, double scale, double maxDepth, int samples, bool configured,
                              double intervalMs);

// Splits the data text into the INFO chunks of "Request data": runs of whole
// lines of at most 9992 characters. An empty text gives one empty chunk.
std::vector<std::string> dataChunks(std::string_view text);
constexpr std::size_t kMaxChunk = 9992;

}  // namespace ostrel
