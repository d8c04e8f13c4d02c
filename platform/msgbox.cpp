#include "platform/msgbox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace plat {
namespace {

std::mutex titleMutex;
QString programTitle;
std::atomic<bool> boxOpen{false};

QString title(const QString& caption) {
  if (!caption.isEmpty()) return caption;
  std::lock_guard lock(titleMutex);
  if (!programTitle.isEmpty()) return programTitle;
  return QCoreApplication::applicationName();
}

int defaultAnswer(BoxKind kind) { return kind == BoxKind::YesNo ? kIdNo : kIdOk; }

void toStandardError(const QString& caption, const QString& text) {
  QString flat = text;
  flat.replace("\r\n", "\n").replace('\r', '\n');
  const QByteArray line = (title(caption) + ": " + flat + '\n').toLocal8Bit();
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  std::fflush(stderr);
}

int showModal(const QString& text, BoxKind kind, const QString& caption) {
  bool expected = false;
  if (!boxOpen.compare_exchange_strong(expected, true)) {
    toStandardError(caption, text);
    return defaultAnswer(kind);
  }
  QMessageBox box(QMessageBox::NoIcon, title(caption), text,
                  kind == BoxKind::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
  const int pressed = box.exec();
  boxOpen = false;
  if (kind == BoxKind::YesNo) return pressed == QMessageBox::Yes ? kIdYes : kIdNo;
  return kIdOk;
}

}  // namespace

bool displayPresent() {
  const QByteArray forced = qgetenv("OXAR_HEADLESS");
  if (forced == "1") return false;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  // "0": boxes are shown even where nobody sees them (the offscreen
  // platform of the window tests).
  if (forced == "0") return true;
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

void setProgramTitle(const QString& t) {
  std::lock_guard lock(titleMutex);
  programTitle = t;
}

int messageBox(const QString& text, BoxKind kind, const QString& caption) {
  if (!displayPresent()) {
    toStandardError(caption, text);
    return defaultAnswer(kind);
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(app, [text, kind, caption] { showModal(text, kind, caption); }, Qt::QueuedConnection);
    return defaultAnswer(kind);
  }
  return showModal(text, kind, caption);
}

}  // namespace plat
