#include "recorder/bandumenu.h"

#include <QStringList>

namespace devsim {
namespace {
constexpr qsizetype kMaxLine = 128;

bool validAddress(const QString& text) {
  const QStringList parts = text.split('.');
  if (parts.size() != 4) return false;
  for (const auto& p : parts) {
    bool ok = false;
    const int v = p.toInt(&ok);
    if (!ok || v < 0 || v > 255 || p.isEmpty() || p.size() > 3) return false;
  }
  return true;
}
}  // namespace

void BanduMenu::setPowered(bool on) {
  if (on == powered_) return;
  powered_ = on;
  awake_ = false;
  level_ = Level::User;
  line_.clear();
  running_ = saved_;  // the running settings live in memory only
  if (on) {
    hooks_.event("bandu-powered on");
    hooks_.send("\r\nBandu boot 1.20\r\n");
  } else {
    hooks_.event("bandu-powered off");
  }
}

void BanduMenu::input(const QByteArray& bytes) {
  if (!powered_) {
    hooks_.note("recorder unpowered: direct-mode input lost");
    return;
  }
  for (const char c : bytes) {
    if (!awake_) {
      // The boot loader waits for "!" and ignores everything else.
      if (c == '!') {
        awake_ = true;
        hooks_.send("!");
        hooks_.event("bandu-console awake");
      }
      continue;
    }
    if (c == '\r') {
      hooks_.send("\r\n");
      const QString line = QString::fromLatin1(line_).trimmed().toLower();
      line_.clear();
      command(line);
    } else if (c == '\n' || c == '\0') {
      continue;
    } else if (line_.size() < kMaxLine) {
      line_ += c;
      hooks_.send(QByteArray(1, c));
    }
  }
}

QByteArray BanduMenu::prompt() const {
  switch (level_) {
    case Level::User: return "bandu>";
    case Level::Enable: return "bandu(enable)#";
    case Level::Config: return "bandu(config)#";
    case Level::Interface: return eth0_ ? "bandu(config-if:eth0)##" : "bandu(if-1)#";
  }
  return "bandu>";
}

QByteArray BanduMenu::statusText() const {
  const QString address = running_.dhcp ? lease_ : running_.address;
  return QString("Interface 1 (eth0)\r\n"
                 "  Link        : up, 100 Mb/s full duplex\r\n"
                 "  MAC Address : 00:50:C2:4E:21:07\r\n"
                 "  IP Address  : %1\r\n"
                 "  Netmask     : 255.255.255.0\r\n"
                 "  DHCP  : %2\r\n"
                 "  ARP timeout : 1200 s\r\n")
      .arg(address, running_.dhcp ? "Enabled" : "Disabled")
      .toLatin1();
}

void BanduMenu::command(const QString& line) {
  QByteArray reply;
  const bool statusCommand = eth0_ ? line == "show status" : line == "show";
  if (line.isEmpty()) {
    // just the prompt again
  } else if (line == "exit") {
    if (level_ == Level::Interface) level_ = Level::Config;
    else if (level_ == Level::Config) level_ = Level::Enable;
    else level_ = Level::User;
  } else if (line == "end" && level_ != Level::User) {
    level_ = Level::Enable;
  } else if (line == "help" || line == "?") {
    reply = "Commands: enable, config, if 1, show" + QByteArray(eth0_ ? " status" : "") +
            ", dhcp, dhcp enable, no dhcp, dhcp disable, ip address A.B.C.D, write, exit, end\r\n";
  } else if (level_ == Level::User && line == "enable") {
    level_ = Level::Enable;
  } else if (level_ == Level::Enable && line == "disable") {
    level_ = Level::User;
  } else if (level_ == Level::Enable && (line == "config" || line == "configure")) {
    level_ = Level::Config;
  } else if (level_ == Level::Config && (line == "if 1" || line == "interface 1")) {
    level_ = Level::Interface;
  } else if (level_ != Level::User && statusCommand) {
    reply = statusText();
  } else if (level_ != Level::User && line == "write") {
    saved_ = running_;
    reply = "Configuration saved\r\n";
    hooks_.event(QString("bandu-network-saved dhcp=%1 ip=%2").arg(saved_.dhcp ? "on" : "off", saved_.address));
  } else if (level_ == Level::Interface && (line == "dhcp" || line == "dhcp enable")) {
    running_.dhcp = true;
  } else if (level_ == Level::Interface && (line == "no dhcp" || line == "dhcp disable")) {
    running_.dhcp = false;
  } else if (level_ == Level::Interface && line.startsWith("ip address ")) {
    const QStringList words = line.mid(11).split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty() || !validAddress(words[0]) || (words.size() > 1 && !validAddress(words[1])) ||
        words.size() > 2) {
      reply = "% Invalid address\r\n";
    } else {
      running_.address = words[0];
    }
  } else if (line.startsWith("show")) {
    reply = "% Incomplete command\r\n";
  } else {
    reply = "% Unknown command: " + line.toLatin1() + "\r\n";
  }
  hooks_.send(reply + prompt());
}

}  // namespace devsim
