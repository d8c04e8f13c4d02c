#pragma once
// The SBD gateway behind the simulated modem, kept in a folder:
//   mo/NNNNNN.sbd         every message sent ashore, named by its MOMSN
//   mt/                   messages waiting for the ship: any file put here is
//                         delivered, in name order, one per session
//   mt/delivered/NNNNNN.sbd  a delivered message, named by its MTMSN
//   mt/rejected/          files too long for a mobile-terminated message
//   gateway.log           one line per message in either direction
#include <QByteArray>
#include <QDir>
#include <QString>
#include <optional>

namespace devsim {

class Gateway {
 public:
  static constexpr int kMaxMt = 270;  // longest message the gateway sends to a modem

  bool open(const QString& folder, QString* error);
  QString folder() const { return root_.absolutePath(); }

  bool storeMo(int momsn, const QByteArray& bytes);
  // Takes the oldest waiting message for the ship and files it as delivered.
  std::optional<QByteArray> takeMt(int mtmsn);
  int queued();
  // The names of the messages waiting for the ship, oldest first.
  QStringList waiting();
  // Queues a message typed on the control channel; returns the file name.
  QString queueMt(const QByteArray& bytes);

 private:
  void log(const QString& line);

  QDir root_;
  int queuedByControl_ = 0;
};

}  // namespace devsim
