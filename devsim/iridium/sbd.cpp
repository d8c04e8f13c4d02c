#include "iridium/sbd.h"

#include <QRegularExpression>

namespace devsim::sbd {

bool moSucceeded(int moStatus) { return moStatus >= 0 && moStatus <= 4; }

SessionPlan planSession(int signal, bool sessionOk, int forcedMoStatus, bool radioOn) {
  SessionPlan plan;
  if (forcedMoStatus >= 0)
    plan.moStatus = forcedMoStatus;
  else if (!radioOn)
    plan.moStatus = kRadioDisabled;
  else if (signal <= 0)
    plan.moStatus = kNoNetworkService;
  else if (!sessionOk)
    plan.moStatus = kRfDrop;
  plan.succeeded = moSucceeded(plan.moStatus);
  plan.deliverMt = plan.succeeded && plan.moStatus != kMoSentMtTooBig;
  plan.registers = plan.succeeded && plan.moStatus != kMoSentNoLocation;
  return plan;
}

QByteArray sbdixLine(int moStatus, int momsn, int mtStatus, int mtmsn, int mtLength, int mtQueued) {
  return QString("+SBDIX: %1, %2, %3, %4, %5, %6")
      .arg(moStatus)
      .arg(momsn)
      .arg(mtStatus)
      .arg(mtmsn)
      .arg(mtLength)
      .arg(mtQueued)
      .toLatin1();
}

QByteArray sbdsLine(bool moHeld, int nextMomsn, bool mtHeld, int bufferMtmsn) {
  return QString("+SBDS: %1, %2, %3, %4")
      .arg(moHeld ? 1 : 0)
      .arg(nextMomsn)
      .arg(mtHeld ? 1 : 0)
      .arg(mtHeld ? bufferMtmsn : -1)
      .toLatin1();
}

QByteArray sbdsxLine(bool moHeld, int nextMomsn, bool mtHeld, int bufferMtmsn, bool ringFlag, int waiting) {
  return QString("+SBDSX: %1, %2, %3, %4, %5, %6")
      .arg(moHeld ? 1 : 0)
      .arg(nextMomsn)
      .arg(mtHeld ? 1 : 0)
      .arg(mtHeld ? bufferMtmsn : -1)
      .arg(ringFlag ? 1 : 0)
      .arg(waiting)
      .toLatin1();
}

QByteArray sbdtcLine(int size) { return "SBDTC: Outbound SBD Copied to Inbound SBD: size = " + QByteArray::number(size); }

QByteArray aregLine(int event, int error) {
  return "+AREG:" + QByteArray::number(event) + ',' + QByteArray::number(error);
}

QDateTime defaultEpoch() { return QDateTime(QDate(2014, 5, 11), QTime(14, 23, 55), Qt::UTC); }

QByteArray msstmLine(const QDateTime& now, const QDateTime& epoch, bool service) {
  if (!service) return "-MSSTM: no network service";
  const qint64 ms = epoch.msecsTo(now);
  const quint64 ticks = ms <= 0 ? 0 : static_cast<quint64>(ms) / 90;
  return "-MSSTM: " + QByteArray::number(static_cast<quint32>(ticks & 0xFFFFFFFFu), 16);
}

QStringList revisionLines(const QByteArray& firmware) {
  const QString fw = QString::fromLatin1(firmware);
  return {"Call Processor Version: " + fw,
          "Modem DSP Version: 1.7 svn: 2358",
          "DBB Version: 0x0001 (ASIC)",
          "RFA Version: 0x0007 (SRFA2)",
          "NVM Version: KVS",
          "Hardware Version: BOOT07d2/9602NrvA-D/04/RAW0d",
          "BOOT Version: " + fw + " (rev exported)"};
}

bool validLocation(const QByteArray& text) {
  static const QRegularExpression shape(R"(^[+-]?(\d\d)(\d\d)\.\d{3},[+-]?(\d{3})(\d\d)\.\d{3}$)");
  const auto m = shape.match(QString::fromLatin1(text));
  return m.hasMatch() && m.captured(1).toInt() <= 89 && m.captured(2).toInt() <= 59 &&
         m.captured(3).toInt() <= 179 && m.captured(4).toInt() <= 59;
}

}  // namespace devsim::sbd
