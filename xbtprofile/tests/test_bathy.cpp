// The BATHY report on a table of profiles worked out by hand, and read back;
// the compact ARGOS form's round trips and refusals; the significant depths
// against the tolerance and against every smaller choice.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "xbtprofile/argosform.h"
#include "xbtprofile/bathy.h"
#include "xbtprofile/significant.h"

namespace {

using namespace xbtprofile;

// A profile as the tests build it: points and what is known of the drop,
// made into the library's metadata and rows for the codecs.
struct Drop {
  std::vector<Level> samples;
  QDateTime launchUtc;
  bool hasPosition = false;
  double latitude = 0, longitude = 0;
  int wmoInstrumentCode = -1;
  bool soundSpeed = false;

  Metadata meta() const {
    Metadata m;
    m.launchUtc = launchUtc;
    if (hasPosition) m.position = Position{latitude, longitude};
    m.wmoCode = wmoInstrumentCode > 0 ? wmoInstrumentCode : 0;
    return m;
  }
  Profile profile() const {
    Profile p(soundSpeed);
    int n = 0;
    for (const Level& l : samples) {
      Row r;
      r.sample = ++n;
      r.depth = l.depth;
      r.value = l.temperature;
      p.Append(r);
    }
    return p;
  }
};

bool encodeBathy(const Drop& d, const BathyOptions& o, QString* report, BathyChoice* choice, QString* error) {
  return xbtprofile::encodeBathy(d.meta(), d.profile(), o, report, choice, error);
}

bool encodeArgosForm(const Drop& d, int recorder, double tolerance, QByteArray* bytes, ArgosChoice* choice, QString* error) {
  return xbtprofile::encodeArgosForm(d.meta(), d.profile(), recorder, tolerance, bytes, choice, error);
}

struct Node {
  double depth, temperature;
};

// A profile sampled every metre from 1 m to the last node's depth, the
// temperature linear between the nodes (the hand-worked significant depths).
Drop piecewise(const std::vector<Node>& nodes) {
  Drop p;
  for (int z = static_cast<int>(nodes.front().depth); z <= static_cast<int>(nodes.back().depth); ++z) {
    std::size_t k = 0;
    while (k + 2 < nodes.size() && nodes[k + 1].depth < z) ++k;
    const Node& a = nodes[k];
    const Node& b = nodes[k + 1];
    p.samples.push_back({double(z), a.temperature + (b.temperature - a.temperature) * (z - a.depth) / (b.depth - a.depth)});
  }
  return p;
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC); }

struct BathyCase {
  const char* name;
  std::vector<Node> nodes;
  QDateTime launch;
  double lat, lon;
  int instrument, recorder;
  const char* callSign;
  const char* report;
};

// The hand working. Each node is a significant depth: the slope changes
// there by 0.4 deg C per metre or more, so a level one metre off it would
// leave the node more than 0.2 deg C from the line, and no straight line
// can skip it. Between nodes the profile is linear, so nothing else is
// needed; the first and the deepest sample (1 m, the last node) are always
// levels.
const BathyCase kCases[] = {
    // A plain thermocline, north-east (Qc 1): 5 March 2026 06:07:42 ->
    // "05036 0607/"; 12.345 N 45.678 E -> "112345 045678"; T5 011, recorder
    // 99 -> "01199"; 1 m 25.0 -> "01250", 40 m 25.0 -> "40250", 60 m 15.0 ->
    // "60150", 1000 m 5.0 -> hundreds 10 "99910", "00050".
    {"thermocline NE", {{1, 25}, {40, 25}, {60, 15}, {1000, 5}}, utc(2026, 3, 5, 6, 7, 42), 12.345, 45.678, 11, 99,
     "ABCD",
     "JJVV 05036 0607/ 112345 045678\n88888 01199 01250 40250 60150 99910 00050\nABCD=\n"},
    // A surface inversion, south-west (Qc 5): 31 December 2025 23:59 ->
    // "31125 2359/"; 33.85 S 70.5 W -> "533850 070500"; T7 042 on recorder
    // 07 -> "04207"; 18.0 at 1 m up to 20.0 at 11 m (+0.2/m), down to 12.0
    // at 51 m (-0.2/m): "01180 11200 51120".
    {"surface inversion SW", {{1, 18}, {11, 20}, {51, 12}}, utc(2025, 12, 31, 23, 59), -33.85, -70.5, 42, 7, "WXYZ9",
     "JJVV 31125 2359/ 533850 070500\n88888 04207 01180 11200 51120\nWXYZ9=\n"},
    // Shorter than 100 m, south-east (Qc 3): 1 January 2030 00:00 -> "01010
    // 0000/"; 5.0 S 150.25 E -> "305000 150250"; no instrument code, recorder
    // not known -> "/////"; 28.0 down to 30 m, then 16.0 at 60 m (-0.4/m).
    {"short SE", {{1, 28}, {30, 28}, {60, 16}}, utc(2030, 1, 1, 0, 0), -5.0, 150.25, -1, -1, "V2AB",
     "JJVV 01010 0000/ 305000 150250\n88888 ///// 01280 30280 60160\nV2AB=\n"},
    // Negative temperatures, north-west (Qc 7): 28 February 2027 12:30 ->
    // "28027 1230/"; 75.5 N 60.25 W -> "775500 060250"; DEEPBLUE 052, recorder
    // 99; -1.5 at 1 and 20 m -> 500 + 15 = "01515", "20515"; 2.5 at 30 m
    // (+0.4/m) -> "30025"; 0.0 at 100 m -> "99901" and "00000", which is the
    // bottom group, so 0.0 is written as -0.0: "00500".
    {"negative NW", {{1, -1.5}, {20, -1.5}, {30, 2.5}, {100, 0}}, utc(2027, 2, 28, 12, 30), 75.5, -60.25, 52, 99,
     "POLAR1",
     "JJVV 28027 1230/ 775500 060250\n88888 05299 01515 20515 30025 99901 00500\nPOLAR1=\n"},
};

TEST(XbtprofileBathy, HandWorkedReportsAndBack) {
  for (const BathyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Drop p = piecewise(c.nodes);
    p.launchUtc = c.launch;
    p.hasPosition = true;
    p.latitude = c.lat;
    p.longitude = c.lon;
    p.wmoInstrumentCode = c.instrument;
    BathyOptions o;
    o.callSign = QString::fromLatin1(c.callSign);
    o.recorderCode = c.recorder;
    QString report, error;
    BathyChoice choice;
    ASSERT_TRUE(encodeBathy(p, o, &report, &choice, &error)) << error.toStdString();
    EXPECT_EQ(report.toStdString(), c.report);
    EXPECT_EQ(choice.levels, static_cast<int>(c.nodes.size()));
    EXPECT_LE(choice.largestError, kDefaultTolerance + 1e-9);

    Bathy b;
    ASSERT_TRUE(decodeBathy(report, c.launch.date(), &b, &error)) << error.toStdString();
    EXPECT_EQ(b.launchUtc, c.launch.addSecs(-c.launch.time().second()));
    EXPECT_NEAR(b.latitude, c.lat, 0.0005);
    EXPECT_NEAR(b.longitude, c.lon, 0.0005);
    EXPECT_EQ(b.instrumentCode, c.instrument);
    EXPECT_EQ(b.recorderCode, c.recorder);
    EXPECT_EQ(b.callSign.toStdString(), c.callSign);
    EXPECT_FALSE(b.bottom);
    ASSERT_EQ(b.levels.size(), c.nodes.size());
    for (std::size_t i = 0; i < c.nodes.size(); ++i) {
      EXPECT_EQ(b.levels[i].depth, c.nodes[i].depth);
      EXPECT_NEAR(b.levels[i].temperature, c.nodes[i].temperature, 0.05);
    }
    // Read back, the report reproduces every sample within the tolerance
    // and half a tenth (the code's rounding).
    EXPECT_LE(largestInterpolationError(p.samples, b.levels), kDefaultTolerance + 0.05 + 1e-9);
  }
}

TEST(XbtprofileBathy, DecodesOtherShipsForms) {
  // Wind and air temperature groups, section 3 and the bottom group are
  // skipped or read; the year is the one ending in J nearest before.
  Bathy b;
  QString error;
  ASSERT_TRUE(decodeBathy(QStringLiteral("JJVV 14079 1015/ 100000 000000 11512 40205\n88887 04107 00201 15190 "
                                         "99901 05185 00000 66666 11234 KAXY="),
                          QDate(2030, 6, 1), &b, &error))
      << error.toStdString();
  EXPECT_EQ(b.launchUtc, utc(2029, 7, 14, 10, 15));
  ASSERT_EQ(b.levels.size(), 3u);
  EXPECT_EQ(b.levels[2].depth, 105);
  EXPECT_NEAR(b.levels[2].temperature, 18.5, 1e-9);
  EXPECT_TRUE(b.bottom);
  EXPECT_EQ(b.callSign, QStringLiteral("KAXY"));

  // Section 2's k1 (code table 2262): 7, standard or selected depths, as
  // other ships send; 8, significant depths, as this suite sends. Both read.
  for (const char* k1 : {"88887", "88888"}) {
    ASSERT_TRUE(decodeBathy(QStringLiteral("JJVV 14079 1015/ 100000 000000 %1 04107 00201 15190 KAXY=").arg(k1),
                            QDate(2030, 6, 1), &b, &error))
        << k1 << ": " << error.toStdString();
    ASSERT_EQ(b.levels.size(), 2u) << k1;
    EXPECT_EQ(b.levels[1].depth, 15) << k1;
  }

  for (const char* bad : {"", "JJYY 14079 1015/ 100000 000000 88887 04107 00201 KAXY",
                          "JJVV 14079 1015/ 100000 000000 88886 04107 00201 KAXY",
                          "JJVV 14079 1015/ 900000 000000 88887 04107 00201 KAXY",
                          "JJVV 32139 1015/ 100000 000000 88887 04107 00201 KAXY",
                          "JJVV 14079 1015/ 100000 000000 88887 04107 10201 05201 KAXY",
                          "JJVV 14079 1015/ 100000 000000 88887 04107 00701 KAXY",
                          "JJVV 14079 1015/ 100000 000000 04107 00201 KAXY",
                          "JJVV 14079 1015/ 100000 000000 88887 04107 00201 K="}) {
    EXPECT_FALSE(decodeBathy(QString::fromLatin1(bad), QDate(2030, 6, 1), &b, &error)) << bad;
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST(XbtprofileBathy, RefusesWhatTheCodeCannotCarry) {
  Drop p = piecewise({{1, 20}, {50, 10}});
  p.launchUtc = utc(2026, 1, 1, 0, 0);
  p.hasPosition = true;
  BathyOptions o;
  o.callSign = QStringLiteral("ABCD");
  QString report, error;
  struct Case {
    const char* name;
    std::function<void(Drop&, BathyOptions&)> change;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"no time", [](Drop& q, BathyOptions&) { q.launchUtc = {}; }},
           {"no position", [](Drop& q, BathyOptions&) { q.hasPosition = false; }},
           {"no call sign", [](Drop&, BathyOptions& op) { op.callSign.clear(); }},
           {"sound speed", [](Drop& q, BathyOptions&) { q.soundSpeed = true; }},
           {"too warm", [](Drop& q, BathyOptions&) { q.samples[3].temperature = 55; }},
           {"no samples", [](Drop& q, BathyOptions&) { q.samples.clear(); }},
           {"recorder code", [](Drop&, BathyOptions& op) { op.recorderCode = 100; }},
       }) {
    Drop q = p;
    BathyOptions oo = o;
    c.change(q, oo);
    EXPECT_FALSE(encodeBathy(q, oo, &report, nullptr, &error)) << c.name;
  }
}

// A deterministic ocean with fine structure: a mixed layer, a thermocline
// with steps and wiggles, a deep gradient.
Drop finelyStructured(int depth, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.08, 0.08);
  Drop p;
  for (double z = 0.68; z <= depth; z += 0.68) {
    const double t = 4 + 22 / (1 + std::exp((z - 120) / 25)) + 0.6 * std::sin(z / 7) + noise(rng);
    p.samples.push_back({z, t});
  }
  return p;
}

TEST(XbtprofileSignificant, ReproducesTheProfileWithinTheTolerance) {
  for (const double tolerance : {0.1, 0.2, 0.5}) {
    const std::vector<Level> grid = onReportGrid(finelyStructured(760, 7).samples, 0.1);
    const std::vector<std::size_t> idx = significantIndexes(grid, tolerance);
    ASSERT_GE(idx.size(), 2u);
    EXPECT_EQ(idx.front(), 0u);
    EXPECT_EQ(idx.back(), grid.size() - 1);
    std::vector<Level> chosen;
    for (std::size_t i : idx) chosen.push_back(grid[i]);
    EXPECT_LE(largestInterpolationError(grid, chosen), tolerance + 1e-9) << tolerance;
    EXPECT_LT(chosen.size(), grid.size() / 4) << tolerance;
  }
}

TEST(XbtprofileSignificant, NoSmallerChoiceWorks) {
  // Small random profiles: every subset (with both ends) of one level fewer
  // leaves some point beyond the tolerance.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> t(10, 12);
  for (int round = 0; round < 20; ++round) {
    std::vector<Level> p;
    for (int z = 0; z < 12; ++z) p.push_back({double(z * 5), t(rng)});
    const std::size_t best = significantIndexes(p, 0.3).size();
    const unsigned inner = static_cast<unsigned>(p.size() - 2);
    for (unsigned mask = 0; mask < (1u << inner); ++mask) {
      if (static_cast<std::size_t>(__builtin_popcount(mask)) + 2 >= best) continue;
      std::vector<Level> chosen{p.front()};
      for (unsigned k = 0; k < inner; ++k)
        if (mask & (1u << k)) chosen.push_back(p[k + 1]);
      chosen.push_back(p.back());
      ASSERT_GT(largestInterpolationError(p, chosen), 0.3) << "round " << round << " mask " << mask;
    }
  }
}

TEST(XbtprofileBathy, AtMostTwentyLevelsInTheUpper500Metres) {
  Drop p = finelyStructured(760, 11);
  p.launchUtc = utc(2026, 6, 1, 12, 0);
  p.hasPosition = true;
  BathyOptions o;
  o.callSign = QStringLiteral("ABCD");
  o.tolerance = 0.05;  // far too many levels at first
  QString report, error;
  BathyChoice choice;
  ASSERT_TRUE(encodeBathy(p, o, &report, &choice, &error)) << error.toStdString();
  Bathy b;
  ASSERT_TRUE(decodeBathy(report, QDate(2026, 6, 1), &b, &error)) << error.toStdString();
  int upper = 0;
  for (const Level& s : b.levels) upper += s.depth <= 500 ? 1 : 0;
  EXPECT_LE(upper, kMaxLevelsUpper500);
  EXPECT_GT(choice.tolerance, 0.05);
  EXPECT_LE(largestInterpolationError(onReportGrid(p.samples, 0.1), b.levels), choice.tolerance + 0.05 + 1e-9);
}

TEST(XbtprofileArgos, RoundTripsWithinItsPrecision) {
  struct Case {
    const char* name;
    Drop profile;
    bool position;
  };
  Drop polar = piecewise({{1, -1.5}, {20, -1.5}, {30, 2.5}, {100, 0}});
  polar.launchUtc = utc(2027, 2, 28, 12, 30, 59);
  polar.hasPosition = true;
  polar.latitude = 75.5;
  polar.longitude = -60.25;
  polar.wmoInstrumentCode = 52;
  Drop deep = finelyStructured(1830, 5);  // a T5's whole depth: many more levels than fit
  deep.launchUtc = utc(2099, 12, 31, 23, 59);
  deep.hasPosition = true;
  deep.latitude = -89.999;
  deep.longitude = 180;
  deep.wmoInstrumentCode = 11;
  Drop unknown = piecewise({{1, 20}, {50, 10}});
  for (const Case& c : {Case{"polar", polar, true}, Case{"deep", deep, true}, Case{"nothing known", unknown, false}}) {
    SCOPED_TRACE(c.name);
    QByteArray bytes;
    QString error;
    ArgosChoice choice;
    ASSERT_TRUE(encodeArgosForm(c.profile, 7, 0.2, &bytes, &choice, &error)) << error.toStdString();
    EXPECT_LE(bytes.size(), kArgosFormMaxBytes);
    EXPECT_FALSE(bytes.contains('\0'));
    // The ARGOS message pads with zero bytes.
    ArgosForm f;
    ASSERT_TRUE(decodeArgosForm(bytes + QByteArray(3, '\0'), &f, &error)) << error.toStdString();
    EXPECT_EQ(f.launchUtc.isValid(), c.profile.launchUtc.isValid());
    if (f.launchUtc.isValid()) {
      EXPECT_EQ(f.launchUtc, c.profile.launchUtc.addSecs(-c.profile.launchUtc.time().second()));
    }
    EXPECT_EQ(f.hasPosition, c.position);
    EXPECT_NEAR(f.latitude, c.position ? c.profile.latitude : 0, 0.0005);
    EXPECT_NEAR(f.longitude, c.position ? c.profile.longitude : 0, 0.0005);
    EXPECT_EQ(f.instrumentCode, c.profile.wmoInstrumentCode);
    EXPECT_EQ(f.recorderCode, 7);
    ASSERT_EQ(static_cast<int>(f.levels.size()), choice.levels);
    EXPECT_LE(choice.levels, kArgosFormMaxLevels);
    EXPECT_EQ(f.levels.front().depth, std::round(c.profile.samples.front().depth));
    EXPECT_EQ(f.levels.back().depth, std::round(c.profile.samples.back().depth));
    // The levels are points of the profile on the form's grid (whole metres,
    // hundredths), so they reproduce that grid within the tolerance used.
    EXPECT_LE(largestInterpolationError(onReportGrid(c.profile.samples, kArgosTemperatureStep), f.levels),
              choice.tolerance + 1e-9);
  }
}

TEST(XbtprofileArgos, RefusesWhatIsNotTheForm) {
  Drop p = piecewise({{1, 20}, {50, 10}});
  QByteArray good;
  QString error;
  ASSERT_TRUE(encodeArgosForm(p, 99, 0.2, &good, nullptr, &error));
  ArgosForm f;
  for (const auto& [name, bytes] : std::initializer_list<std::pair<const char*, QByteArray>>{
           {"empty", QByteArray()},
           {"other form byte", QByteArray(1, '\xB2') + good.mid(1)},
           {"a byte without its top bit", good.left(5) + QByteArray(1, '\x41') + good.mid(6)},
           {"cut short", good.left(good.size() - 2)},
           {"a byte too many", good + QByteArray(1, '\x80')},
           {"text", QByteArray("JJVV 01010 0000/")},
       }) {
    EXPECT_FALSE(decodeArgosForm(bytes, &f, &error)) << name;
  }
  p.samples[10].temperature = 40;  // beyond 37.94
  EXPECT_FALSE(encodeArgosForm(p, 99, 0.2, &good, nullptr, &error));
}

}  // namespace
