#pragma once
// The XBT recorder (Pelio or Bandu) in its command mode: one command a line
// (ended by CR; the configure command by LF CR; "Z" alone aborts at once),
// each reply ending with the "?" prompt; the drop after a confirmed launch;
// and, for a Bandu on USB, the link's direct mode to the recorder's console.
#include <QHash>
#include <QTimer>
#include <optional>

#include "core/device.h"
#include "recorder/bandumenu.h"
#include "recorder/drop.h"
#include "recorder/profile.h"

namespace devsim {

class Recorder : public Device {
  Q_OBJECT
 public:
  enum class Model { Pelio, Bandu };
  Recorder(Model model, bool network, QObject* parent = nullptr);

  // Start-only settings.
  bool loadProfile(const QString& path, QString* error);
  void setDropLog(const QString& path) { drop_->setLogPath(path); }

 protected:
  void input(const QByteArray& bytes) override;
  void unplugged() override;
  void addStatus(QStringList* out) const override;

 private:
  void addKnobs();
  void addBanduKnobs();
  void command(const QByteArray& line);
  // The reply to a command: an override if one is set, else the device's own.
  void reply(const QString& key, const QByteArray& text);
  void abortCommand();
  void configure(const QByteArray& line);
  void preload();
  void launch();
  void enterDirectMode();
  void directInput(const QByteArray& bytes);
  void setPower(bool on);
  QByteArray presence() const;

  Model model_;
  bool network_;
  OceanProfile profile_ = OceanProfile::standard();
  QString profilePath_ = "standard";
  Drop* drop_;
  QByteArray line_;
  bool overlong_ = false;  // the line under way passed 256 bytes

  // Identity and calibration.
  QByteArray firmware_;
  int serial_;
  QByteArray hardwareName_;
  QByteArray hardwareModel_;
  double cal1_ = 5000.2;
  double cal2_ = 15000.7;
  QByteArray calWord_ = "Calibrated";
  QByteArray calDate_ = "120324";

  // Launcher and drop.
  bool canister_ = false;
  int insertDelayMs_ = 500;
  QTimer* insertTimer_;
  QString prelaunch_ = "auto";
  double scale_ = 10012.0;
  double offset_ = -0.05;
  QString launch_ = "ok";
  DropSettings dropSettings_;
  bool configured_ = false;

  // Per-command reply overrides; an empty optional means "silent".
  QHash<QString, std::optional<QByteArray>> replies_;

  // Direct mode (Bandu on USB).
  BanduMenu menu_;
  bool direct_ = false;
  bool power_ = false;
  int powerDelayMs_ = 2000;
  QTimer* powerTimer_;
  QByteArray held_;  // bytes the link holds while they may be its own commands
};

}  // namespace devsim
