#pragma once
// What every simulated device shares: its endpoint and transcript, the
// common knobs (silence, garbage, line-speed check) and actions (unplug,
// replug, status, help, quit), event lines, and the way its output leaves.
#include <QObject>
#include <QTimer>
#include <functional>

#include "core/endpoint.h"
#include "core/knobs.h"
#include "core/transcript.h"

namespace devsim {

class Device : public QObject {
  Q_OBJECT
 public:
  // baud: the device's line speed, checked against the port's settings.
  Device(QString kind, int baud, QObject* parent = nullptr);
  ~Device() override;

  void attach(Endpoint* endpoint, Transcript* transcript);
  Endpoint* endpoint() const { return endpoint_; }
  QString kind() const { return kind_; }
  CommandTable& commands() { return commands_; }
  const CommandTable& commands() const { return commands_; }
  void setQuitHandler(std::function<void()> quit) { quit_ = std::move(quit); }

  // One control line; returns an error text, empty on success.
  QString control(const QString& line, QStringList* out);

  // Pulls the plug / plugs in again, telling the device and the transcript.
  void unplug();
  QString replug();
  // Unplugs as soon as the suite has read what the device sent (within a
  // second), so that a fault placed after a line keeps the line.
  void unplugWhenRead();

 protected:
  // Bytes from the suite that the device can make sense of.
  virtual void input(const QByteArray& bytes) = 0;
  // The device lost its power or link (unplug) / got it back (replug).
  virtual void unplugged() {}
  virtual void replugged() {}
  virtual void addStatus(QStringList* out) const { Q_UNUSED(out) }

  // Sends bytes to the suite, through the silence and garbage knobs.
  void send(const QByteArray& bytes);
  // An event line on standard output ("event <text>") and in the transcript.
  void event(const QString& text);
  void note(const QString& text) { if (transcript_) transcript_->note(text); }
  // A one-shot or repeating timer in suite milliseconds (scaled by the time
  // scale), owned by the device.
  QTimer* makeTimer(bool singleShot, std::function<void()> fired);
  static void startScaled(QTimer* timer, int ms);

  bool silent_ = false;
  bool garbage_ = false;

 private:
  void fromEndpoint(const QByteArray& bytes);
  int speedMismatch() const;

  QString kind_;
  int baud_;
  bool speedCheck_ = true;
  Endpoint* endpoint_ = nullptr;
  Transcript* transcript_ = nullptr;
  CommandTable commands_;
  std::function<void()> quit_;
  quint32 noise_ = 0x2545F491u;
};

}  // namespace devsim
