/*
 * Packs a temperature profile into a compact binary form and reads it back. encodeArgosForm checks
 * the profile, snaps its measured levels to the report grid and thins them to at most
 * kArgosFormMaxLevels significant levels. It then writes a fixed head (launch minutes since 2000,
 * a position flag with fixed-point latitude and longitude, instrument code, recorder code, level
 * count) and one depth and temperature code per level. BitWriter spreads that bit stream seven
 * bits per byte, top bit set, behind a leading format byte. decodeArgosForm reverses this with
 * BitReader and checks each field's range on the way.
 */
#include "xbtprofile/argosform.h"

#include <cmath>
#include <cstdint>

#include "xbtprofile/significant.h"

namespace xbtprofile {
namespace {

// Field widths in bits. The head is 26+1+18+19+10+7+5 = 86 bits, and each level adds 11+12 = 23,
// so one level is 109 bits, or 16 seven-bit bytes after the format byte.
constexpr int kTimeBits = 26, kLatBits = 18, kLonBits = 19, kInstrumentBits = 10, kRecorderBits = 7, kCountBits = 5,
              kDepthBits = 11, kTemperatureBits = 12;
// An all-ones field means "unknown" for time (2^26-1 minutes), instrument (1023) and recorder
// (127). Those values are therefore never real data.
constexpr std::uint32_t kTimeUnknown = (1u << kTimeBits) - 1;
constexpr int kInstrumentUnknown = (1 << kInstrumentBits) - 1;
constexpr int kRecorderUnknown = (1 << kRecorderBits) - 1;
constexpr int kMaxDepth = (1 << kDepthBits) - 1;
// 4094, not 4095, so that the all-ones code stays out of use; the decoder rejects anything above
// this.
constexpr int kMaxTemperatureCode = (1 << kTemperatureBits) - 2;
constexpr double kTemperatureOffset = 3.0;

QDateTime epoch() { return QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC); }

// The temperature field: hundredths above -3.00 deg C (its range is checked by the encoder).
long temperatureCode(double t) { return std::lround((t + kTemperatureOffset) / kArgosTemperatureStep); }

class BitWriter {
 public:
  // Writes the low `bits` bits of value most significant first. Higher bits of value are silently
  // dropped, which is why callers range-check before putting.
  void put(std::uint32_t value, int bits) {
    for (int b = bits - 1; b >= 0; --b) bits_.push_back(((value >> b) & 1u) != 0);
  }
  int size() const { return static_cast<int>(bits_.size()); }
  // Each output byte holds the next seven bits in bits 6..0 with 0x80 always set. A short last
  // group is padded with zero bits, which the reader's atCleanEnd insists on.
  QByteArray bytes() const {
    QByteArray out(1, static_cast<char>(kArgosFormByte));
    for (std::size_t i = 0; i < bits_.size(); i += 7) {
      unsigned char c = 0x80;
      for (std::size_t k = 0; k < 7; ++k)
        if (i + k < bits_.size() && bits_[i + k]) c |= static_cast<unsigned char>(1u << (6 - k));
      out.append(static_cast<char>(c));
    }
    return out;
  }

 private:
  std::vector<bool> bits_;
};

class BitReader {
 public:
  explicit BitReader(const QByteArray& groups) : groups_(groups) {}
  // Reads `bits` bits most significant first from the same 7-bit layout. It returns false once the
  // bytes run out, and value is then left untouched.
  bool get(int bits, std::uint32_t* value) {
    std::uint32_t v = 0;
    for (int b = 0; b < bits; ++b) {
      const qsizetype byte = pos_ / 7;
      if (byte >= groups_.size()) return false;
      const unsigned char c = static_cast<unsigned char>(groups_[byte]);
      v = (v << 1) | ((c >> (6 - pos_ % 7)) & 1u);
      ++pos_;
    }
    *value = v;
    return true;
  }
  // The bits left in the last byte are zero, and no whole byte is left over.
  bool atCleanEnd() const {
    // The bytes consumed, ceil(pos_/7), must equal the byte count. For example, pos_ 109 gives
    // 115/7 = 16, so exactly 16 bytes may be present.
    if ((pos_ + 6) / 7 != groups_.size()) return false;
    for (qsizetype p = pos_; p < groups_.size() * 7; ++p)
      if ((static_cast<unsigned char>(groups_[p / 7]) >> (6 - p % 7)) & 1u) return false;
    return true;
  }

 private:
  // A reference, so the array given to the constructor must outlive the reader.
  const QByteArray& groups_;
  qsizetype pos_ = 0;
};

}  // namespace

bool encodeArgosForm(const Metadata& meta, const Profile& profile, int recorderCode, double tolerance, QByteArray* bytes,
                     ArgosChoice* choice, QString* error) {
  if (profile.SoundVelocity()) {
    *error = QStringLiteral("a sound-speed profile: the form carries temperatures only");
    return false;
  }
  // -1 means no recorder code and is written as the all-ones 127.
  if (recorderCode < -1 || recorderCode > 99) {
    *error = QStringLiteral("recorder code %1 is not one of code table 4770 (0 to 99)").arg(recorderCode);
    return false;
  }
  if (!(tolerance > 0)) {
    *error = QStringLiteral("the tolerance must be above 0");
    return false;
  }
  // Only measured samples go on the grid, so a profile with none fails here rather than encoding
  // zero levels.
  const std::vector<Level> grid = onReportGrid(MeasuredLevels(profile), kArgosTemperatureStep);
  if (grid.empty()) {
    *error = QStringLiteral("no measured samples");
    return false;
  }
  // Every grid level is range-checked, not only the ones kept, so the depth cast and the
  // temperature code below cannot overflow their fields.
  for (const Level& s : grid) {
    const long code = temperatureCode(s.temperature);
    if (s.depth > kMaxDepth || code < 0 || code > kMaxTemperatureCode) {
      *error = QStringLiteral("%1 deg C at %2 m lies outside what the form carries (0 to %3 m, %4 to %5 deg C)")
                   .arg(s.temperature, 0, 'f', 2)
                   .arg(s.depth)
                   .arg(kMaxDepth)
                   .arg(-kTemperatureOffset, 0, 'f', 2)
                   .arg(kMaxTemperatureCode * kArgosTemperatureStep - kTemperatureOffset, 0, 'f', 2);
      return false;
    }
  }
  // Starts at the requested tolerance and is handed to significantLevels to update. The predicate
  // only accepts a level set that fits the form's limit, and choice reports the value it ends
  // with.
  double tol = tolerance;
  const std::vector<Level> levels = significantLevels(
      grid, tolerance, [](const std::vector<Level>& l) { return static_cast<int>(l.size()) <= kArgosFormMaxLevels; },
      &tol);

  BitWriter w;
  std::uint32_t minutes = kTimeUnknown;
  if (meta.launchUtc.isValid()) {
    // Minutes are counted after converting to UTC, so a local-time launch lands on the same code.
    const qint64 m = epoch().secsTo(meta.launchUtc.toUTC()) / 60;
    if (m < 0 || m >= kTimeUnknown) {
      *error = QStringLiteral("the launch time lies outside 2000 to 2127");
      return false;
    }
    minutes = static_cast<std::uint32_t>(m);
  }
  w.put(minutes, kTimeBits);
  // A missing or out-of-range position is written as flag 0 with zero latitude and longitude,
  // which is exactly what the decoder requires of an unflagged head.
  const bool pos = meta.position && std::fabs(meta.position->latitude) <= 90 && std::fabs(meta.position->longitude) <= 180;
  w.put(pos ? 1 : 0, 1);
  // Thousandths of a degree shifted to be non-negative. For example, latitude -33.5 gives 56500,
  // and the maximum 180000 fits in 18 bits (as 360000 does in 19).
  w.put(pos ? static_cast<std::uint32_t>(std::lround((meta.position->latitude + 90) * 1000)) : 0, kLatBits);
  w.put(pos ? static_cast<std::uint32_t>(std::lround((meta.position->longitude + 180) * 1000)) : 0, kLonBits);
  // A WMO code outside 1..999 becomes the unknown code 1023.
  const int inst = meta.wmoCode > 0 && meta.wmoCode <= 999 ? meta.wmoCode : kInstrumentUnknown;
  w.put(static_cast<std::uint32_t>(inst), kInstrumentBits);
  w.put(static_cast<std::uint32_t>(recorderCode >= 0 ? recorderCode : kRecorderUnknown), kRecorderBits);
  w.put(static_cast<std::uint32_t>(levels.size()), kCountBits);
  for (const Level& s : levels) {
    w.put(static_cast<std::uint32_t>(s.depth), kDepthBits);
    w.put(static_cast<std::uint32_t>(temperatureCode(s.temperature)), kTemperatureBits);
  }
  *bytes = w.bytes();
  if (choice) {
    choice->tolerance = tol;
    choice->levels = static_cast<int>(levels.size());
    choice->largestError = largestInterpolationError(grid, levels);
  }
  return true;
}

bool decodeArgosForm(const QByteArray& bytes, ArgosForm* out, QString* error) {
  const auto fail = [&](const QString& why) {
    *error = why;
    return false;
  };
  QByteArray body = bytes;
  while (body.endsWith('\0')) body.chop(1);  // the ARGOS message's padding
  if (body.isEmpty() || static_cast<unsigned char>(body[0]) != kArgosFormByte)
    return fail(QStringLiteral("not the compact form (the first byte is not 0x%1)").arg(kArgosFormByte, 2, 16));
  if (body.size() > kArgosFormMaxBytes) return fail(QStringLiteral("%1 bytes, more than the form's %2").arg(body.size()).arg(kArgosFormMaxBytes));
  const QByteArray groups = body.mid(1);
  // The reported byte number counts the format byte as byte 0, since groups starts at body[1].
  for (qsizetype i = 0; i < groups.size(); ++i)
    if ((static_cast<unsigned char>(groups[i]) & 0x80) == 0)
      return fail(QStringLiteral("byte %1 (0x%2) lacks the top bit every byte of the form has").arg(i + 1).arg(static_cast<unsigned char>(groups[i]), 2, 16, QLatin1Char('0')));
  BitReader r(groups);
  std::uint32_t minutes = 0, hasPos = 0, lat = 0, lon = 0, inst = 0, rec = 0, count = 0;
  if (!r.get(kTimeBits, &minutes) || !r.get(1, &hasPos) || !r.get(kLatBits, &lat) || !r.get(kLonBits, &lon) ||
      !r.get(kInstrumentBits, &inst) || !r.get(kRecorderBits, &rec) || !r.get(kCountBits, &count))
    return fail(QStringLiteral("cut short in its head"));
  ArgosForm f;
  if (minutes != kTimeUnknown) f.launchUtc = epoch().addSecs(static_cast<qint64>(minutes) * 60);
  if (hasPos) {
    if (lat > 180000 || lon > 360000) return fail(QStringLiteral("the position lies beyond 90 or 180 degrees"));
    f.hasPosition = true;
    f.latitude = lat / 1000.0 - 90;
    f.longitude = lon / 1000.0 - 180;
  } else if (lat != 0 || lon != 0) {
    return fail(QStringLiteral("a position without its flag"));
  }
  if (inst != static_cast<std::uint32_t>(kInstrumentUnknown)) {
    if (inst > 999) return fail(QStringLiteral("instrument code %1 beyond 999").arg(inst));
    f.instrumentCode = static_cast<int>(inst);
  }
  if (rec != static_cast<std::uint32_t>(kRecorderUnknown)) {
    if (rec > 99) return fail(QStringLiteral("recorder code %1 beyond 99").arg(rec));
    f.recorderCode = static_cast<int>(rec);
  }
  if (count == 0) return fail(QStringLiteral("no levels"));
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t z = 0, t = 0;
    if (!r.get(kDepthBits, &z) || !r.get(kTemperatureBits, &t)) return fail(QStringLiteral("cut short at level %1").arg(k + 1));
    if (static_cast<int>(t) > kMaxTemperatureCode) return fail(QStringLiteral("temperature code %1 at level %2 is not used").arg(t).arg(k + 1));
    // Depths must strictly increase, so a repeated depth is rejected as well as a falling one.
    if (!f.levels.empty() && z <= f.levels.back().depth) return fail(QStringLiteral("the depths do not increase at level %1").arg(k + 1));
    f.levels.push_back({static_cast<double>(z), t * kArgosTemperatureStep - kTemperatureOffset});
  }
  // Checked last, so trailing garbage fails even when every level decoded.
  if (!r.atCleanEnd()) return fail(QStringLiteral("bytes or bits left over after the last level"));
  *out = std::move(f);
  return true;
}

}  // namespace xbtprofile
