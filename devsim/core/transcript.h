#pragma once
// The transcript: every byte a simulated device received and sent, one line
// per read or write, time-stamped and escaped so it stays readable:
//     14:03:22.125 rx P4\r
//     14:03:22.126 tx P4 PASS:    10012.0    -0.0500\r\n?
//     14:03:25.000 -- unplugged
// "rx" is what the device received (what the suite wrote), "tx" what it sent.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace devsim {

class Transcript {
 public:
  bool open(const QString& path, QString* error);
  bool isOpen() const { return file_.isOpen(); }

  void received(const QByteArray& bytes) { write("rx", bytes); }
  void sent(const QByteArray& bytes) { write("tx", bytes); }
  // A remark of the simulator itself (plug events, ignored input).
  void note(const QString& text);

 private:
  void write(const char* tag, const QByteArray& bytes);
  QFile file_;
};

}  // namespace devsim
