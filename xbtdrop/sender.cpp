#include "sender.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>

#include "outbox.h"
#include "xbtprofile/argosform.h"
#include "xbtprofile/bathy.h"

namespace xbtdrop {
namespace {

void say(const QString& text) {
  std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

void complain(const QString& text) {
  std::fprintf(stderr, "xbtdrop: %s\n", qPrintable(text));
}

// The record's label: the profile's name in characters corvane shows.
QString labelOf(const QString& profilePath) {
  QString label = QFileInfo(profilePath).completeBaseName();
  label.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
  return label.left(xbtclient::kMaxLabel);
}

}  // namespace

QString corvanePosition(double latitude) {
  const double a = std::fabs(latitude);
  int degrees = static_cast<int>(a);
  double minutes = std::round((a - degrees) * 60000) / 1000;
  if (minutes >= 60) {
    ++degrees;
    minutes = 0;
  }
  return QStringLiteral("%1 %2%3")
      .arg(degrees, 2, 10, QLatin1Char('0'))
      .arg(minutes, 6, 'f', 3, QLatin1Char('0'))
      .arg(latitude < 0 ? QLatin1Char('S') : QLatin1Char('N'));
}

void Sender::Interrupt() {
  interrupted_ = true;
  if (job_) job_->Interrupt();
}

bool Sender::Transmit(const QString& kind, const QString& label, const QByteArray& data, const QString& position) {
  xbtclient::CorvaneJobSettings u;
  u.host = o_.corvaneHost;
  u.port = o_.corvanePort;
  const bool iridium = kind == QLatin1String("iridium");
  u.kind = iridium ? QStringLiteral("Iridium") : QStringLiteral("ARGOS");
  u.ascii = iridium;  // the BATHY report is text: it reaches the gateway as it is
  u.label = label;
  u.position = position;
  u.timeoutS = iridium ? xbtclient::kIridiumTimeoutS : xbtclient::kArgosTimeoutS;
  u.connectTimeoutS = 5;
  xbtclient::CorvaneJob session(u, data.toStdString());
  session.setProgress(say);
  job_ = &session;
  const int status = interrupted_ ? xbtclient::kJobInterrupted : session.Run();
  job_ = nullptr;
  if (status != xbtclient::kJobDone) {
    if (!session.Failure().isEmpty()) complain(session.Failure());
    return false;
  }
  say(iridium ? QStringLiteral("Report \"%1\" went ashore by Iridium through corvane at %2:%3 (%4 SBD %5 to the gateway)")
                    .arg(label, o_.corvaneHost)
                    .arg(o_.corvanePort)
                    .arg(session.SentMessages())
                    .arg(session.SentMessages() == 1 ? QStringLiteral("message") : QStringLiteral("messages"))
              : QStringLiteral("Report \"%1\" went out by ARGOS through corvane at %2:%3 (its transmit duration finished)")
                    .arg(label, o_.corvaneHost)
                    .arg(o_.corvanePort));
  return true;
}

int Sender::SendProfile(const xbtprofile::Metadata& meta, const xbtprofile::Profile& profile, const QString& profilePath) {
  QString error;
  QByteArray data;
  if (o_.send == QLatin1String("iridium")) {
    xbtprofile::BathyOptions b;
    b.callSign = o_.ship;
    b.recorderCode = o_.recorderCode;
    QString report;
    xbtprofile::BathyChoice choice;
    if (!xbtprofile::encodeBathy(meta, profile, b, &report, &choice, &error)) {
      complain(QStringLiteral("no BATHY report made: %1").arg(error));
      return kNotMade;
    }
    data = report.toLatin1();
    say(QStringLiteral("BATHY report (FM 63), %1 significant depths within %2 deg C, %3 bytes:")
            .arg(choice.levels)
            .arg(choice.tolerance, 0, 'f', 2)
            .arg(data.size()));
    for (const QString& line : report.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) say(QStringLiteral("    ") + line);
  } else {
    xbtprofile::ArgosChoice choice;
    if (!xbtprofile::encodeArgosForm(meta, profile, o_.recorderCode, xbtprofile::kDefaultTolerance, &data, &choice, &error)) {
      complain(QStringLiteral("no ARGOS form made: %1").arg(error));
      return kNotMade;
    }
    say(QStringLiteral("ARGOS compact form, %1 levels within %2 deg C, %3 bytes: %4")
            .arg(choice.levels)
            .arg(choice.tolerance, 0, 'f', 2)
            .arg(data.size())
            .arg(QString::fromLatin1(data.toHex())));
  }
  OutboxEntry entry;
  if (!putInOutbox(outbox_, o_.send, labelOf(profilePath), data, &entry, &error)) {
    complain(QStringLiteral("the report could not be kept: %1").arg(error));
    return kNotMade;
  }
  say(QStringLiteral("Kept in the outbox until it has gone: %1").arg(entry.path));
  const QString position = meta.position ? corvanePosition(meta.position->latitude) : QString();
  if (!Transmit(entry.kind, entry.label, data, position)) {
    complain(QStringLiteral("the report was not sent; it stays in the outbox (%1): send it later with "
                            "xbtdrop --send-outbox --outbox %2")
                 .arg(entry.path, outbox_));
    return interrupted_ ? 130 : kKeptInOutbox;
  }
  if (!removeFromOutbox(entry, &error)) complain(error + QStringLiteral(" (it went ashore: remove it by hand)"));
  return kSent;
}

int Sender::SendOutbox() {
  const std::vector<OutboxEntry> entries = outboxEntries(outbox_);
  if (entries.empty()) {
    say(QStringLiteral("The outbox %1 is empty").arg(outbox_));
    return kSent;
  }
  say(QStringLiteral("%1 %2 in the outbox %3")
          .arg(entries.size())
          .arg(entries.size() == 1 ? QStringLiteral("report") : QStringLiteral("reports"), outbox_));
  std::size_t sent = 0;
  for (const OutboxEntry& e : entries) {
    QByteArray data;
    QString error;
    if (!readOutboxEntry(e, &data, &error)) {
      complain(error);
      break;
    }
    say(QStringLiteral("Sending %1 (%2, %3 bytes)").arg(QFileInfo(e.path).fileName(), e.kind).arg(data.size()));
    // corvane takes the ARGOS latitude from the record's position; the form
    // carries it, so it is read back from there.
    QString position;
    xbtprofile::ArgosForm form;
    if (e.kind == QLatin1String("argos") && xbtprofile::decodeArgosForm(data, &form, &error) && form.hasPosition)
      position = corvanePosition(form.latitude);
    xbtprofile::Bathy bathy;
    if (e.kind == QLatin1String("iridium") &&
        xbtprofile::decodeBathy(QString::fromLatin1(data), QDateTime::currentDateTimeUtc().date(), &bathy, &error))
      position = corvanePosition(bathy.latitude);
    if (!Transmit(e.kind, e.label, data, position)) break;
    if (!removeFromOutbox(e, &error)) {
      complain(error + QStringLiteral(" (it went ashore: remove it by hand)"));
      break;
    }
    ++sent;
  }
  if (sent == entries.size()) {
    say(QStringLiteral("The outbox is empty: every report went ashore"));
    return kSent;
  }
  complain(QStringLiteral("%1 of %2 reports left in the outbox %3; run xbtdrop --send-outbox again")
               .arg(entries.size() - sent)
               .arg(entries.size())
               .arg(outbox_));
  return interrupted_ ? 130 : kKeptInOutbox;
}

}  // namespace xbtdrop
