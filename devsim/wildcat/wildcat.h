#pragma once
// The ARGOS WildCat PTT on a serial line (4800 bit/s): answers its
// identification command, starts and stops transmitting on its commands,
// reports "Now:" at every transmission slot while transmitting (and at the
// closing slots after a stop command, which transmit nothing), and takes
// message frames (one 32-byte message, or a block of four that it cycles
// itself), which it checks and records with their sequence numbers.
#include <QFile>
#include <QTimer>

#include "core/device.h"
#include "wildcat/frames.h"

namespace devsim {

class Wildcat : public Device {
  Q_OBJECT
 public:
  explicit Wildcat(QObject* parent = nullptr);
  bool setRecord(const QString& path, QString* error);

 protected:
  void input(const QByteArray& bytes) override;
  void unplugged() override;
  void addStatus(QStringList* out) const override;

 private:
  void handle(const WildcatItem& item);
  void slot();
  void record(const QString& line);
  void startTransmitting();
  // `closing`: the closing slots still come (stop command), else none (unplugged).
  void stopTransmitting(const QString& why, bool closing);

  WildcatParser parser_;
  QTimer* partialTimer_;
  QTimer* slotTimer_;
  QFile record_;

  bool transmitting_ = false;
  int closing_ = 0;  // closing slots still to come after a stop command
  unsigned slots_ = 0;
  std::vector<ArgosMessage> messages_;  // what each slot sends: one message or a block of four
  size_t next_ = 0;
  int framesGood_ = 0;
  int framesBad_ = 0;

  QByteArray identity_ = "WildCat ARGOS PTT, firmware 2.3, ID 2B41C7";
  int firstSlotMs_ = 5000;
  int slotMs_ = 60000;
  int partialMs_ = 1000;
  int closingSlots_ = 1;
};

}  // namespace devsim
