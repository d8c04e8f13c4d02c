#include "platform/msgbox.h"

#include <QCoreApplication>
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
std::atomic<const BoxDisplay*> boxDisplay{nullptr};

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
  const BoxDisplay* display = boxDisplay.load();
  bool expected = false;
  if (!display || !boxOpen.compare_exchange_strong(expected, true)) {
    toStandardError(caption, text);
    return defaultAnswer(kind);
  }
  const int answer = display->show(text, kind, title(caption));
  boxOpen = false;
  return answer;
}

}  // namespace

void setBoxDisplay(const BoxDisplay* display) { boxDisplay = display; }

bool displayPresent() {
  if (qgetenv("OXAR_HEADLESS") == "1") return false;
  const BoxDisplay* display = boxDisplay.load();
  return display && display->present();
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
