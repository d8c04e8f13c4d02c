// One whole Pelio drop at real time, from the hardware query to the end
// line, every answer and DATA line checked against the simulator's profile;
// and the lag from the recorder writing a line to its DATA answer.
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>

#include "dataline.h"
#include "dropfixture.h"

// This program's world: the whole drop at the recorder's real pace.
const double ostrel_test::kTestTimeScale = 1.0;

namespace ostrel_test {
namespace {

TEST_F(DropTest, WholePelioDropAtRealTime) {
  startSim({"--model", "pelio", "--insert-delay", "300"});
  const double zmax = 30.0;
  configurePelio(zmax);
  // tmax = (A - sqrt(A^2 - 4 B zmax)) / 2B; serial 150 asks one sample more
  // and leaves the first line out, so DATA lines 1 .. 1 + floor(10 tmax).
  const double a = 6.691, b = 0.00225;
  const int expected = dataLinesTo(zmax);
  EXPECT_EQ(rqst(2, "Configuration query"), (std::vector<Answer>{{2, "INFO", "PELIO T5 is set up"}}));
  launchPelio();

  const auto got = collectDrop(expected, "drop-end", 60000);
  const auto data = withHead(got, "DATA");
  ASSERT_EQ(static_cast<int>(data.size()), expected) << "lines lost or added";
  EXPECT_EQ(got.size(), data.size()) << "only DATA answers during the drop";

  std::map<int, LoggedSample> bySample;
  for (const auto& s : dropLog()) bySample[s.sample] = s;
  std::string joined;
  for (int i = 0; i < expected; ++i) {
    EXPECT_EQ(data[i].id, 0);
    const DataLine d = parseDataLine(data[i].text);
    ASSERT_TRUE(d.ok) << data[i].text;
    EXPECT_EQ(d.n, i + 1);
    ASSERT_TRUE(bySample.count(d.n)) << d.n;
    const LoggedSample& s = bySample[d.n];
    EXPECT_NEAR(d.depth, a * d.n / 10.0 - b * d.n * d.n / 100.0, 0.006);
    EXPECT_NEAR(d.depth, s.depth, 0.006);
    EXPECT_NEAR(d.value, s.value, 0.002) << data[i].text;
    EXPECT_NEAR(d.raw, s.raw, 0.05);
    EXPECT_EQ(d.time, sampleTime(d.n));
    joined += data[i].text;
  }

  // Lag: the k-th data line the recorder wrote is DATA line k - 1.
  std::vector<long long> written;
  static const QRegularExpression number("^[0-9.]+\\r\\n$");
  for (const auto& sent : oxartest::transcriptLines(transcript(), "tx"))
    if (number.match(QString::fromLatin1(sent.bytes)).hasMatch()) written.push_back(sent.ms);
  ASSERT_EQ(static_cast<int>(written.size()), expected + 1);
  std::vector<long long> lag;
  for (std::size_t i = 0; i < got.size(); ++i) lag.push_back(got[i].utcMs - written[i + 1]);
  std::sort(lag.begin(), lag.end());
  const long long median = lag[lag.size() / 2], maximum = lag.back();
  std::printf("DATA lag over %zu lines at 10 Hz: median %lld ms, maximum %lld ms, lines lost %d\n", lag.size(),
              median, maximum, expected - static_cast<int>(data.size()));
  RecordProperty("lag_median_ms", static_cast<int>(median));
  RecordProperty("lag_max_ms", static_cast<int>(maximum));
  EXPECT_GE(lag.front(), 0);
  EXPECT_LT(maximum, 1500);

  // The drop is over: its text is kept, the hardware can be asked again.
  const auto chunks = rqst(3, "Request data");
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].text, joined);
  const auto details = rqst(3, "Serial Number");
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].text,
            "Hardware = pelio.pr-10, s/n = 150, Firmware = 3.6\r\nCal1 = 5000.2, Cal2 = 15000.7, "
            "Cal Date = calibrated 12/03/2024");
}

}  // namespace
}  // namespace ostrel_test
