#pragma once
// The Bandu recorder's console as the USB link's direct mode reaches it.
//
// With external power off the recorder says nothing. Power on starts its
// boot loader, which waits for "!" and echoes it; from then on the text menu
// runs: "bandu>" (user), "enable" -> "bandu(enable)#", "config" ->
// "bandu(config)#", "if 1" -> the interface level, "bandu(if-1)#" or, with
// the newer firmware, "bandu(config-if:eth0)##". At the interface level
// "show" ("show status" on the newer firmware) reports the settings, "dhcp",
// "dhcp enable", "no dhcp", "dhcp disable" and "ip address A.B.C.D" change
// them, and "write" saves them. Typed characters are echoed, each command
// ends with the level's prompt.
#include <QByteArray>
#include <QString>
#include <functional>

namespace devsim {

struct NetworkSettings {
  bool dhcp = true;
  QString address = "192.168.1.20";  // the static address
  bool operator==(const NetworkSettings&) const = default;
};

class BanduMenu {
 public:
  struct Hooks {
    std::function<void(const QByteArray&)> send;
    std::function<void(const QString&)> event;
    std::function<void(const QString&)> note;
  };

  explicit BanduMenu(Hooks hooks) : hooks_(std::move(hooks)) {}

  // External power; power on boots into the wait for "!".
  void setPowered(bool on);
  bool powered() const { return powered_; }
  // Bytes from the direct channel.
  void input(const QByteArray& bytes);

  void setEth0Firmware(bool on) { eth0_ = on; }
  bool eth0Firmware() const { return eth0_; }
  NetworkSettings& saved() { return saved_; }
  const NetworkSettings& running() const { return running_; }
  // The address a DHCP server hands out (shown while DHCP is on).
  QString& dhcpLease() { return lease_; }

 private:
  enum class Level { User, Enable, Config, Interface };
  void command(const QString& line);
  QByteArray prompt() const;
  QByteArray statusText() const;

  Hooks hooks_;
  bool powered_ = false;
  bool awake_ = false;  // "!" seen since power on
  bool eth0_ = false;
  Level level_ = Level::User;
  QByteArray line_;
  NetworkSettings saved_;
  NetworkSettings running_;
  QString lease_ = "192.168.1.57";
};

}  // namespace devsim
