#include "recorder/faults.h"

#include <cmath>

#include "recorder/profile.h"

namespace devsim {
namespace {

constexpr double kMaxDepth = 20000.0;

QString num(double v) { return QString::number(v, 'g', 10); }

bool isOff(const QString& text) { return text.trimmed().compare("off", Qt::CaseInsensitive) == 0; }

// Numbers separated by commas, each finite; false on anything else.
bool numbers(const QString& text, std::vector<double>* out) {
  out->clear();
  for (const QString& field : text.split(',')) {
    bool ok = false;
    const double v = field.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    out->push_back(v);
  }
  return !out->empty();
}

bool isDepth(double d) { return d >= 0 && d <= kMaxDepth; }

// One fault knob: how its value is read into the settings and written back.
struct FaultKnob {
  const char* name;
  const char* valueName;
  const char* help;
  const char* usage;  // the error text's "takes ..."
  // False when the text is not a valid value; "off" is handled before.
  bool (*parse)(const QString& text, FaultSettings* s);
  void (*clear)(FaultSettings* s);
  bool (*on)(const FaultSettings& s);
  QString (*format)(const FaultSettings& s);
};

const FaultKnob kFaultKnobs[] = {
    {"wire-break", "DEPTH|off",
     "from DEPTH m the wire is broken: a burst of erratic readings, then off-scale at the range's low limit",
     "a depth in metres (0 to 20000) or off",
     [](const QString& t, FaultSettings* s) {
       std::vector<double> v;
       if (!numbers(t, &v) || v.size() != 1 || !isDepth(v[0])) return false;
       s->wireBreakDepth = v[0];
       return true;
     },
     [](FaultSettings* s) { s->wireBreakDepth = -1; }, [](const FaultSettings& s) { return s.wireBreakDepth >= 0; },
     [](const FaultSettings& s) { return num(s.wireBreakDepth); }},
    {"bottom-hit", "DEPTH[,STEP[,NOISE]]|off",
     "from DEPTH m the probe lies in the sediment: the value at DEPTH plus STEP (0.5), held, with gaussian "
     "noise of NOISE (0.02) (deg C, m/s for sound-velocity probes)",
     "DEPTH[,STEP[,NOISE]] (depth 0 to 20000 m, noise 0 to 10) or off",
     [](const QString& t, FaultSettings* s) {
       std::vector<double> v;
       if (!numbers(t, &v) || v.size() > 3 || !isDepth(v[0])) return false;
       const double step = v.size() > 1 ? v[1] : 0.5, noise = v.size() > 2 ? v[2] : 0.02;
       if (std::fabs(step) > 1000 || noise < 0 || noise > 10) return false;
       s->bottomDepth = v[0];
       s->bottomStep = step;
       s->bottomNoise = noise;
       return true;
     },
     [](FaultSettings* s) { s->bottomDepth = -1; }, [](const FaultSettings& s) { return s.bottomDepth >= 0; },
     [](const FaultSettings& s) {
       return QString("%1,%2,%3").arg(num(s.bottomDepth), num(s.bottomStep), num(s.bottomNoise));
     }},
    {"spikes", "SIZE@DEPTH[,DEPTH...]|off",
     "a single-sample spike of SIZE (deg C, m/s for sound-velocity probes; signed) at the first sample at or "
     "below each DEPTH m",
     "SIZE@DEPTH[,DEPTH...] (size not 0, depths 0 to 20000 m) or off",
     [](const QString& t, FaultSettings* s) {
       const QStringList parts = t.split('@');
       std::vector<double> size, depths;
       if (parts.size() != 2 || !numbers(parts[0], &size) || size.size() != 1 || size[0] == 0 ||
           std::fabs(size[0]) > 1000 || !numbers(parts[1], &depths))
         return false;
       for (const double d : depths)
         if (!isDepth(d)) return false;
       s->spikeSize = size[0];
       s->spikeDepths = depths;
       return true;
     },
     [](FaultSettings* s) { s->spikeDepths.clear(); }, [](const FaultSettings& s) { return !s.spikeDepths.empty(); },
     [](const FaultSettings& s) {
       QStringList depths;
       for (const double d : s.spikeDepths) depths << num(d);
       return QString("%1@%2").arg(num(s.spikeSize), depths.join(','));
     }},
    {"spike-rate", "SIZE,N|off", "single-sample spikes of +SIZE or -SIZE at random depths, about N per 100 m",
     "SIZE,N (size above 0, N above 0 up to 100) or off",
     [](const QString& t, FaultSettings* s) {
       std::vector<double> v;
       if (!numbers(t, &v) || v.size() != 2 || v[0] <= 0 || v[0] > 1000 || v[1] <= 0 || v[1] > 100) return false;
       s->spikeRateSize = v[0];
       s->spikeRatePer100m = v[1];
       return true;
     },
     [](FaultSettings* s) { s->spikeRatePer100m = 0; }, [](const FaultSettings& s) { return s.spikeRatePer100m > 0; },
     [](const FaultSettings& s) { return QString("%1,%2").arg(num(s.spikeRateSize), num(s.spikeRatePer100m)); }},
    {"leak", "DEPTH,RATE|off",
     "a leaking probe: from DEPTH m it reads warm by RATE deg C per 100 m below DEPTH (temperature probes)",
     "DEPTH,RATE (depth 0 to 20000 m, rate above 0 up to 100) or off",
     [](const QString& t, FaultSettings* s) {
       std::vector<double> v;
       if (!numbers(t, &v) || v.size() != 2 || !isDepth(v[0]) || v[1] <= 0 || v[1] > 100) return false;
       s->leakDepth = v[0];
       s->leakRate = v[1];
       return true;
     },
     [](FaultSettings* s) { s->leakDepth = -1; }, [](const FaultSettings& s) { return s.leakDepth >= 0; },
     [](const FaultSettings& s) { return QString("%1,%2").arg(num(s.leakDepth), num(s.leakRate)); }},
    {"insulation", "DEPTH,STEP|off",
     "insulation penetration: from DEPTH m the probe reads STEP deg C warm (temperature probes)",
     "DEPTH,STEP (depth 0 to 20000 m, step above 0 up to 100) or off",
     [](const QString& t, FaultSettings* s) {
       std::vector<double> v;
       if (!numbers(t, &v) || v.size() != 2 || !isDepth(v[0]) || v[1] <= 0 || v[1] > 100) return false;
       s->insulationDepth = v[0];
       s->insulationStep = v[1];
       return true;
     },
     [](FaultSettings* s) { s->insulationDepth = -1; }, [](const FaultSettings& s) { return s.insulationDepth >= 0; },
     [](const FaultSettings& s) { return QString("%1,%2").arg(num(s.insulationDepth), num(s.insulationStep)); }},
    {"stuck", "DEPTH[,RAW]|off", "from DEPTH m the recorder repeats one raw value: RAW, or the one it read at DEPTH",
     "DEPTH[,RAW] (depth 0 to 20000 m, raw above 0 up to 1000000) or off",
     [](const QString& t, FaultSettings* s) {
       std::vector<double> v;
       if (!numbers(t, &v) || v.size() > 2 || !isDepth(v[0])) return false;
       if (v.size() > 1 && (v[1] <= 0 || v[1] > 1e6)) return false;
       s->stuckDepth = v[0];
       s->stuckRaw = v.size() > 1 ? v[1] : -1;
       return true;
     },
     [](FaultSettings* s) { s->stuckDepth = -1; }, [](const FaultSettings& s) { return s.stuckDepth >= 0; },
     [](const FaultSettings& s) {
       return s.stuckRaw > 0 ? QString("%1,%2").arg(num(s.stuckDepth), num(s.stuckRaw)) : num(s.stuckDepth);
     }},
};

}  // namespace

bool FaultSettings::any() const {
  for (const FaultKnob& k : kFaultKnobs)
    if (k.on(*this)) return true;
  return false;
}

QString FaultSettings::describe() const {
  QStringList parts;
  for (const FaultKnob& k : kFaultKnobs)
    if (k.on(*this)) parts << QString("%1=%2").arg(k.name, k.format(*this));
  if (!parts.isEmpty()) parts << QString("fault-seed=%1").arg(seed);
  return parts.join(' ');
}

void addFaultKnobs(CommandTable* commands, FaultSettings* settings) {
  for (const FaultKnob& k : kFaultKnobs) {
    commands->add(Knob{k.name, k.valueName, k.help,
                       [k, settings](const QString& v) -> QString {
                         if (isOff(v)) {
                           k.clear(settings);
                           return {};
                         }
                         FaultSettings changed = *settings;
                         if (!k.parse(v, &changed)) return QString("%1 takes %2").arg(k.name, k.usage);
                         *settings = changed;
                         return {};
                       },
                       [k, settings] { return k.on(*settings) ? k.format(*settings) : QString("off"); }});
  }
  commands->add(Knob{"fault-seed", "N", "seed of the random draws of the faults (the same seed, the same drop)",
                     [settings](const QString& v) -> QString {
                       bool ok = false;
                       const qulonglong seed = v.trimmed().toULongLong(&ok);
                       if (!ok) return "fault-seed takes a whole number from 0";
                       settings->seed = seed;
                       return {};
                     },
                     [settings] { return QString::number(settings->seed); }});
}

double NoiseSource::uniform() {
  // splitmix64: one addition and a mix per draw, 53 bits of the result used.
  quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

double NoiseSource::gaussian() {
  // Box-Muller with one of the pair; 1 - u keeps the logarithm finite.
  const double u = 1.0 - uniform();
  const double v = uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
}

FaultModel::FaultModel(const FaultSettings& settings, bool velocityProbe)
    : s_(settings), velocity_(velocityProbe), noise_(settings.seed), spikeFired_(settings.spikeDepths.size(), false) {}

bool FaultModel::appliesTo(const QString& fault, bool velocityProbe) {
  return !(velocityProbe && (fault == "leak" || fault == "insulation"));
}

FaultModel::Result FaultModel::next(double z, double value) {
  Result r;
  // Marks a fault acting on this sample, and its onset the first time.
  auto acting = [&r](bool* begun, const QString& name) {
    if (!*begun) r.onsets << name;
    *begun = true;
    r.acting << name;
  };
  double v = value;
  // Sea water reaching the thermistor's circuit lowers the resistance the
  // recorder reads: the probe reads warm, by more and more (a leak) or by a
  // step (the insulation pierced).
  if (!velocity_ && s_.leakDepth >= 0 && z >= s_.leakDepth) {
    acting(&leaking_, "leak");
    v += s_.leakRate * (z - s_.leakDepth) / 100.0;
  }
  if (!velocity_ && s_.insulationDepth >= 0 && z >= s_.insulationDepth) {
    acting(&penetrated_, "insulation");
    v += s_.insulationStep;
  }
  // In the sediment the probe stops while the host's depth, computed from
  // time, keeps growing: the value jumps and then stays, noisy.
  if (s_.bottomDepth >= 0 && z >= s_.bottomDepth) {
    if (!bottomReached_) bottomValue_ = v + s_.bottomStep;
    acting(&bottomReached_, "bottom-hit");
    v = bottomValue_ + s_.bottomNoise * noise_.gaussian();
  }
  double spike = 0;
  for (std::size_t i = 0; i < s_.spikeDepths.size(); ++i) {
    if (!spikeFired_[i] && z >= s_.spikeDepths[i]) {
      spikeFired_[i] = true;
      spike += s_.spikeSize;
    }
  }
  if (s_.spikeRatePer100m > 0) {
    const double chance = s_.spikeRatePer100m * std::max(0.0, z - previousDepth_) / 100.0;
    const double draw = noise_.uniform();
    const double sign = noise_.uniform() < 0.5 ? -1.0 : 1.0;
    if (draw < chance) spike += sign * s_.spikeRateSize;
  }
  if (spike != 0) {
    v += spike;
    r.acting << "spike";
    r.onsets << QString("spike size=%1").arg(num(spike));
  }
  r.raw = rawText(velocity_, velocity_ ? velocityRaw(v) : thermistorResistance(v));

  // A broken wire's ends in sea water make erratic contact for a moment, then
  // short the circuit: the reading leaves the range at its low end (the
  // thermistor's warm end; no count from a sound-velocity probe) and the
  // recorder sends the limit, which the suite takes as not measured.
  if (s_.wireBreakDepth >= 0 && z >= s_.wireBreakDepth) {
    bool begun = brokenSamples_ > 0;
    acting(&begun, "wire-break");
    ++brokenSamples_;
    const double low = velocity_ ? kVelocityRawLow : kThermistorLowOhm;
    const double high = velocity_ ? kVelocityRawHigh : kThermistorHighOhm;
    if (brokenSamples_ <= kBreakNoiseSamples) {
      const double logRaw = std::log(low) + noise_.uniform() * (std::log(high) - std::log(low));
      r.raw = rawText(velocity_, std::exp(logRaw));
    } else {
      r.raw = rawText(velocity_, low);
    }
  }
  // A stuck recorder repeats one reading whatever the wire brings.
  if (s_.stuckDepth >= 0 && z >= s_.stuckDepth) {
    if (!stuck_) stuckText_ = s_.stuckRaw > 0 ? rawText(velocity_, s_.stuckRaw) : r.raw;
    acting(&stuck_, "stuck");
    r.raw = stuckText_;
  }
  previousDepth_ = z;
  return r;
}

}  // namespace devsim
