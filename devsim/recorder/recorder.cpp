/*
 * Simulates an XBT recorder on a serial line or a network. It gathers command lines byte by byte,
 * answers the identification commands and P1 to P5, and hands a launch to a Drop that streams the
 * data lines. Every answer goes through reply, where the reply action can replace the text or hold
 * it back, per command key. A P1 configuration and the canister state gate P3, P4 and P5, and
 * unplugged clears both the configuration and direct mode. On a directly attached Bandu, Xdirect
 * turns input over to directInput, which feeds the console menu.
 */
#include "recorder/recorder.h"

#include <QRegularExpression>

#include "core/text.h"

namespace devsim {
namespace {

// The '?' after CR LF is the prompt that ends every reply in this file.
const QByteArray kUnrecognised = "Unrecognised command\r\n?";

// Each part has one to three digits and at most 255; leading zeros, as in 010, are accepted.
bool validAddress(const QString& text) {
  static const QRegularExpression re("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$");
  const auto m = re.match(text);
  if (!m.hasMatch()) return false;
  for (int i = 1; i <= 4; ++i)
    if (m.captured(i).toInt() > 255) return false;
  return true;
}

// The lambdas keep target as a pointer, so the string it points to must live as long as the
// command table; a rejected address leaves *target unchanged.
Knob addressKnob(const QString& name, const QString& help, QString* target) {
  return {name, "A.B.C.D", help,
          [=](const QString& v) -> QString {
            if (!validAddress(v.trimmed())) return QString("%1 takes an address A.B.C.D").arg(name);
            *target = v.trimmed();
            return {};
          },
          [=] { return *target; }};
}

}  // namespace

Recorder::Recorder(Model model, bool network, QObject* parent)
    : Device("recorder", network ? 0 : 19200, parent),
      model_(model),
      network_(network),
      menu_({[this](const QByteArray& b) { send(b); }, [this](const QString& e) { event(e); },
             [this](const QString& n) { note(n); }}) {
  // These model defaults are only starting values: the firmware, serial, hardware, hw-model and
  // end-line knobs added below can change each of them.
  const bool pelio = model == Model::Pelio;
  firmware_ = pelio ? "3.6" : "4.1";
  serial_ = pelio ? 150 : 250;
  hardwareName_ = pelio ? "Pelio" : "Bandu";
  hardwareModel_ = pelio ? "PR-10" : "BR-20";
  dropSettings_.endLine = pelio ? "P5 STOPPED" : "END";

  // The last callback clears canister_, so after a drop P3 fails and P2 passes until a canister is
  // inserted again.
  drop_ = new Drop(&profile_,
                   {[this](const QByteArray& b) { send(b); }, [this](const QString& e) { event(e); },
                    [this] { unplugWhenRead(); },
                    [this] {
                      // The operator takes the spent canister out of the launcher.
                      canister_ = false;
                    }},
                   this);
  // insertTimer_ puts a canister in after a passed P2 (insert-delay); powerTimer_ powers the
  // console after Xdirect (power-delay).
  insertTimer_ = makeTimer(true, [this] {
    canister_ = true;
    event("canister inserted");
  });
  powerTimer_ = makeTimer(true, [this] { setPower(true); });
  addKnobs();
  // The console knobs exist only on a directly attached Bandu, the one case in which command
  // accepts Xdirect.
  if (!pelio && !network) addBanduKnobs();
}

// The file is loaded into a temporary first, so a bad file leaves the current profile and its path
// unchanged.
bool Recorder::loadProfile(const QString& path, QString* error) {
  OceanProfile p;
  if (!OceanProfile::load(path, &p, error)) return false;
  profile_ = std::move(p);
  profilePath_ = path;
  return true;
}

void Recorder::addKnobs() {
  CommandTable& c = commands();
  c.add(bytesKnob("firmware", "VERSION", "firmware version in the reply to V", &firmware_));
  c.add(intKnob("serial", "N", "serial number (reply to hs)", &serial_, 0, 999999));
  c.add(bytesKnob("hardware", "NAME", "hardware name (reply to hv)", &hardwareName_));
  c.add(bytesKnob("hw-model", "TEXT", "hardware model (reply to hm)", &hardwareModel_));
  // Both numbers are parsed before either is stored, so a bad value changes neither; the hc reply
  // prints each with one decimal.
  c.add(Knob{"cal", "C1,C2", "calibration values (reply to hc)",
             [this](const QString& v) -> QString {
               const QStringList f = v.split(',');
               bool ok1 = false, ok2 = false;
               const double c1 = f.value(0).toDouble(&ok1), c2 = f.value(1).toDouble(&ok2);
               if (f.size() != 2 || !ok1 || !ok2) return "cal takes two numbers C1,C2";
               cal1_ = c1;
               cal2_ = c2;
               return {};
             },
             [this] { return QString("%1,%2").arg(cal1_).arg(cal2_); }});
  c.add(bytesKnob("cal-word", "WORD", "the word before the calibration date (reply to hd)", &calWord_));
  c.add(bytesKnob("cal-date", "DDMMYY", "calibration date, six digits (reply to hd)", &calDate_));
  // The callback stops insertTimer_, so a pending insertion from P2 cannot later undo a value set
  // by hand.
  c.add(switchKnob("canister", "a canister is in the launcher (P2 fails, P3 passes)", &canister_,
                   [this] { insertTimer_->stop(); }));
  c.add(intKnob("insert-delay", "MS",
                "after a passed preload the probe counts as inserted this much later; -1 never", &insertDelayMs_,
                -1, 86400000));
  c.add(choiceKnob("prelaunch", {"auto", "pass", "fail"},
                   "prelaunch check P4: auto passes while a canister is in", &prelaunch_));
  c.add(doubleKnob("scale", "X", "scale in the P4 pass reply", &scale_, -1e9, 1e9));
  c.add(doubleKnob("offset", "X", "offset in the P4 pass reply", &offset_, -1e9, 1e9));
  c.add(choiceKnob("launch", {"ok", "fail"}, "whether P5 confirms the launch", &launch_));
  c.add(doubleKnob("rate", "HZ", "data lines per second in a drop", &dropSettings_.rateHz, 0.1, 1000));
  c.add(intKnob("launch-delay", "MS", "from the launch confirmation to the first status line",
                &dropSettings_.launchDelayMs, 0, 600000));
  c.add(intKnob("stop-after", "N", "data lines stop after N samples (no end line); -1 never",
                &dropSettings_.stopAfter, -1, 9999));
  c.add(intKnob("unplug-after", "N", "the recorder is unplugged after N samples; -1 never",
                &dropSettings_.unplugAfter, -1, 9999));
  c.add(bytesKnob("end-line", "TEXT", "the line that ends a drop", &dropSettings_.endLine));
  // Both parts are checked before either is stored: A must be positive and B not negative.
  c.add(Knob{"fall-rate", "A,B", "fall rate of every probe: depth = A*t - B*t^2",
             [this](const QString& v) -> QString {
               const QStringList f = v.split(',');
               bool ok1 = false, ok2 = false;
               const double a = f.value(0).toDouble(&ok1), b = f.value(1).toDouble(&ok2);
               if (f.size() != 2 || !ok1 || !ok2 || a <= 0 || b < 0) return "fall-rate takes A,B (A > 0, B >= 0)";
               dropSettings_.a = a;
               dropSettings_.b = b;
               return {};
             },
             [this] { return QString("%1,%2").arg(dropSettings_.a).arg(dropSettings_.b); }});
  // load writes error only on failure, so an empty string reports the value as taken.
  c.add(Knob{"profile", "FILE", "ocean profile: lines \"depth temperature [sound-velocity]\"",
             [this](const QString& v) {
               QString error;
               loadProfile(v.trimmed(), &error);
               return error;
             },
             [this] { return profilePath_; }});
  // The fault knobs write into dropSettings_.faults, which launch copies along with the other drop
  // settings.
  addFaultKnobs(&c, &dropSettings_.faults);
  // replies_ maps a command key to an override: a missing key means the recorder's own text,
  // nullopt means silence, and bytes replace the text.
  c.add(Action{"reply", "CMD TEXT|silent|default",
               "reply to CMD (D, D00, V, hs, hv, hm, hc, hd, P1 to P5, Z, Xdirect, unknown) with TEXT "
               "(C escapes) instead, or nothing, or its own reply again",
               [this](const QString& args, QStringList*) -> QString {
                 // The key is everything before the first space and the text is the trimmed rest,
                 // so the text keeps its inner spaces; "default" and "silent" are taken as words,
                 // never sent as text.
                 const qsizetype space = args.indexOf(' ');
                 if (space < 0) return "reply takes a command and a text";
                 const QString key = args.left(space);
                 const QString text = args.mid(space + 1).trimmed();
                 if (text == "default") {
                   replies_.remove(key);
                 } else if (text == "silent") {
                   replies_.insert(key, std::nullopt);
                 } else {
                   bool ok = false;
                   const QByteArray bytes = unescapeText(text, &ok);
                   if (!ok) return QString("malformed escape in \"%1\"").arg(text);
                   replies_.insert(key, bytes);
                 }
                 return {};
               }});
}

void Recorder::addBanduKnobs() {
  CommandTable& c = commands();
  // Switching power by hand cancels a pending power-delay; setPower passes the state to the menu
  // only in direct mode.
  c.add(Knob{"power", "on|off", "external power of the Bandu (its console in direct mode)",
             [this](const QString& v) -> QString {
               const auto b = parseSwitch(v);
               if (!b) return "power takes on or off";
               powerTimer_->stop();
               setPower(*b);
               return {};
             },
             [this] { return QString(power_ ? "on" : "off"); }});
  c.add(intKnob("power-delay", "MS", "power comes on this long after the switch to direct mode; -1 never",
                &powerDelayMs_, -1, 86400000));
  c.add(Knob{"menu", "classic|eth0",
             "console firmware: interface prompt (if-1)# with show, or (config-if:eth0)## with show status",
             [this](const QString& v) -> QString {
               const QString t = v.trimmed().toLower();
               if (t != "classic" && t != "eth0") return "menu takes classic or eth0";
               menu_.setEth0Firmware(t == "eth0");
               return {};
             },
             [this] { return QString(menu_.eth0Firmware() ? "eth0" : "classic"); }});
  // These knobs point into menu_'s saved settings and its lease, which live as long as the
  // recorder.
  c.add(switchKnob("dhcp", "saved network setting: DHCP on", &menu_.saved().dhcp));
  c.add(addressKnob("ip", "saved network setting: the static address", &menu_.saved().address));
  c.add(addressKnob("dhcp-lease", "the address DHCP gives the recorder", &menu_.dhcpLease()));
  c.add(Action{"network", {}, "show the saved and the running network settings",
               [this](const QString&, QStringList* out) {
                 out->append(QString("saved dhcp=%1 ip=%2")
                                 .arg(menu_.saved().dhcp ? "on" : "off", menu_.saved().address));
                 out->append(QString("running dhcp=%1 ip=%2")
                                 .arg(menu_.running().dhcp ? "on" : "off", menu_.running().address));
                 return QString();
               }});
}

// Lists the model, the configuration, the drop's progress, direct mode on a direct Bandu, then one
// line for each reply override with its text escaped.
void Recorder::addStatus(QStringList* out) const {
  out->append(QString("model %1%2").arg(model_ == Model::Pelio ? "pelio" : "bandu", network_ ? " network" : ""));
  out->append(configured_ ? QString("configured samples=%1 probe=%2")
                                .arg(dropSettings_.samples)
                                .arg(dropSettings_.probeCode)
                          : QString("configured no"));
  out->append(QString("drop %1 lines=%2").arg(drop_->running() ? "running" : "idle").arg(drop_->linesSent()));
  if (model_ == Model::Bandu && !network_)
    out->append(QString("direct-mode %1 console %2").arg(direct_ ? "on" : "off", menu_.powered() ? "powered" : "off"));
  for (auto it = replies_.begin(); it != replies_.end(); ++it)
    out->append(QString("reply %1 %2").arg(it.key(), it.value() ? QString::fromLatin1(escapeBytes(*it.value()))
                                                                : QString("silent")));
}

QByteArray Recorder::presence() const {
  return model_ == Model::Pelio ? "Device present\r\n?" : "Device present - Bandu\r\n?";
}

// A silent override sends nothing and only leaves a note, so a client waiting for the prompt gets
// none.
void Recorder::reply(const QString& key, const QByteArray& text) {
  const auto it = replies_.constFind(key);
  if (it == replies_.constEnd()) {
    send(text);
  } else if (it.value()) {
    send(*it.value());
  } else {
    note(QString("reply to %1 held back").arg(key));
  }
}

// Bytes are handled in order; once direct mode starts, even from a command earlier in this same
// chunk, the rest of the chunk goes to directInput.
void Recorder::input(const QByteArray& bytes) {
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (direct_) {
      directInput(bytes.mid(i));
      return;
    }
    const char c = bytes[i];
    if (c == 'Z') {
      // The abort needs no line end and throws away a half-typed command.
      line_.clear();
      overlong_ = false;
      abortCommand();
    } else if (drop_->running()) {
      // During a drop the recorder listens for the abort only.
    } else if (c == '\r') {
      const QByteArray line = line_;
      line_.clear();
      if (overlong_) {
        // The whole over-long line goes, up to its CR, unanswered.
        overlong_ = false;
        note("command line too long: discarded");
      } else {
        command(line);
      }
    } else if (overlong_) {
      // The rest of an over-long line is dropped up to its CR.
    } else if (line_.size() >= 256) {
      line_.clear();
      overlong_ = true;
    } else {
      line_ += c;
    }
  }
}

void Recorder::command(const QByteArray& raw) {
  QByteArray l = raw;
  while (l.startsWith('\n')) l.remove(0, 1);  // the LF of a CR LF ended command
  // The hv, hm, hc and hd commands answer only when compareVersion ranks firmware_ at or above
  // "2.01"; older firmware gets the unrecognised text, still through reply so an override applies.
  const bool modern = compareVersion(firmware_, "2.01", 5) >= 0;
  // D and D00 are separate override keys that both give the presence text.
  if (l == "D" || l == "D00") {
    reply(QString::fromLatin1(l), presence());
  } else if (l == "V") {
    reply("V", "Version " + firmware_ + "\r\n?");
  } else if (l == "hs") {
    reply("hs", QByteArray::number(serial_) + "\r\n?");
  } else if (l == "hv" || l == "hm" || l == "hc" || l == "hd") {
    QByteArray text = kUnrecognised;
    if (modern && l == "hv") text = hardwareName_ + "\r\n?";
    if (modern && l == "hm") text = hardwareModel_ + "\r\n?";
    if (modern && l == "hc") text = QString::asprintf("2 %.1f %.1f\r\n?", cal1_, cal2_).toLatin1();
    if (modern && l == "hd") text = calWord_ + "\r\n" + calDate_ + "\r\n?";
    reply(QString::fromLatin1(l), text);
  } else if (l.startsWith("P1")) {
    configure(l);
  } else if (l == "P2") {
    preload();
  } else if (l == "P3") {
    reply("P3", canister_ ? "P3 OK\r\n?" : "P3 FAIL\r\n?");
  } else if (l == "P4") {
    // With auto the check passes only while a canister is in; pass and fail ignore the canister.
    const bool pass = prelaunch_ == "pass" || (prelaunch_ == "auto" && canister_);
    reply("P4", pass ? QString::asprintf("P4 PASS: %12.4f %12.4f\r\n?", scale_, offset_).toLatin1()
                     : QByteArray("P4 FAIL\r\n?"));
  } else if (l == "P5") {
    launch();
  } else if (l == "Xdirect" && model_ == Model::Bandu && !network_) {
    enterDirectMode();
  } else if (l.isEmpty()) {
    send("?");
  } else {
    // Every other line, including Xdirect on a Pelio or a network recorder, shares the override
    // key "unknown".
    reply("unknown", kUnrecognised);
  }
}

// The abort is answered whether or not a drop is running.
void Recorder::abortCommand() {
  drop_->abort("Z");
  reply("Z", "ABORT\r\n?");
}

void Recorder::configure(const QByteArray& line) {
  // The LF comes before the ending CR and stays in the line. For example, "P1" "0500" "01" "05" LF
  // gives samples 500, fifth 1 and probe 5.
  static const QRegularExpression form("^P1(\\d{4})(\\d{2})(\\d{2})\\n$");
  const auto m = form.match(QString::fromLatin1(line));
  if (!m.hasMatch()) {
    note("configure command is not P1 with 4+2+2 digits, LF, CR: refused");
    reply("P1", "P1 FAIL\r\n?");
    return;
  }
  const int samples = m.captured(1).toInt();
  const int fifth = m.captured(2).toInt();
  const int code = m.captured(3).toInt();
  // A refusal keeps any earlier configuration; the fifth field is only logged.
  if (samples == 0 || !isKnownProbe(code)) {
    event(QString("configure-refused samples=%1 probe=%2").arg(samples).arg(code));
    reply("P1", "P1 FAIL\r\n?");
    return;
  }
  configured_ = true;
  dropSettings_.samples = samples;
  dropSettings_.probeCode = code;
  event(QString("configured samples=%1 fifth=%2 probe=%3").arg(samples).arg(fifth).arg(code));
  reply("P1", "P1 OK\r\n?");
}

// P2 fails while a canister is in; on success a canister arrives after insert-delay unless that is
// -1.
void Recorder::preload() {
  if (canister_) {
    reply("P2", "P2 FAIL\r\n?");
    return;
  }
  reply("P2", "P2 OK\r\n?");
  if (insertDelayMs_ >= 0) startScaled(insertTimer_, insertDelayMs_);
}

// P5 needs a successful P1 since the last unplug; the canister is not checked here.
void Recorder::launch() {
  if (launch_ == "fail" || !configured_) {
    reply("P5", "P5 FAIL\r\n?");
    return;
  }
  reply("P5", "P5 START OK\r\n?");
  // The drop is given a copy taken now, with serial_ added, rather than dropSettings_ itself.
  DropSettings s = dropSettings_;
  s.serial = serial_;
  drop_->start(s);
}

// held_ is cleared so that no leftover partial match reaches the console. With power already on,
// the console powers up at once; otherwise it waits for power-delay or the power knob.
void Recorder::enterDirectMode() {
  direct_ = true;
  held_.clear();
  event("direct-mode on");
  if (power_) {
    menu_.setPowered(true);
  } else if (powerDelayMs_ >= 0) {
    startScaled(powerTimer_, powerDelayMs_);
  }
}

void Recorder::setPower(bool on) {
  power_ = on;
  if (direct_) menu_.setPowered(on);
}

void Recorder::directInput(const QByteArray& bytes) {
  // The USB link passes everything to the console, except what it answers
  // itself: the presence probe "D\r" and a repeated "Xdirect\r\n" (text for
  // the console arrives in lower case, so neither can be part of it).
  static const QByteArray probe = "D\r";
  static const QByteArray xdirect = "Xdirect\r\n";
  // For example, "ab D\r" passes "ab " to the menu and then answers the presence probe, while "Dx"
  // holds D, finds that neither sequence starts with "Dx" and passes both bytes. A partial match
  // at the end of a chunk stays in held_ for the next chunk.
  QByteArray pass;
  for (const char c : bytes) {
    if (held_.isEmpty()) {
      if (c == 'D' || c == 'X')
        held_ += c;
      else
        pass += c;
      continue;
    }
    held_ += c;
    if (held_ == probe || held_ == xdirect) {
      // Bytes received before the matched sequence go to the console first, so their order is
      // kept.
      if (!pass.isEmpty()) menu_.input(pass);
      pass.clear();
      if (held_ == probe)
        reply("D", presence());
      else
        note("already in direct mode: the link keeps it");
      held_.clear();
    } else if (!probe.startsWith(held_) && !xdirect.startsWith(held_)) {
      pass += held_;
      held_.clear();
    }
  }
  if (!pass.isEmpty()) menu_.input(pass);
}

void Recorder::unplugged() {
  drop_->abort("unplug");
  // The recorder loses its power with the cable: the configuration goes, the
  // canister stays in the launcher.
  configured_ = false;
  line_.clear();
  overlong_ = false;
  held_.clear();
  if (direct_) {
    // Leaving direct mode takes a full power down.
    direct_ = false;
    powerTimer_->stop();
    // power_ goes off too, so the next Xdirect waits for power again.
    power_ = false;
    menu_.setPowered(false);
    event("direct-mode off");
  }
}

}  // namespace devsim
