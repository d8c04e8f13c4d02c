/*
 * Appends time-stamped lines to a file: rx and tx lines carry escaped bytes, and note lines carry
 * free text after "--"; until open succeeds, every write is skipped.
 */
#include "core/transcript.h"

#include "core/text.h"

namespace devsim {

bool Transcript::open(const QString& path, QString* error) {
  file_.setFileName(path);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    if (error) *error = QString("cannot write the transcript %1: %2").arg(path, file_.errorString());
    return false;
  }
  return true;
}

void Transcript::write(const char* tag, const QByteArray& bytes) {
  if (!file_.isOpen() || bytes.isEmpty()) return;
  // Empty reads or writes leave no line.
  file_.write(utcClock() + ' ' + tag + ' ' + escapeBytes(bytes) + '\n');
}

void Transcript::note(const QString& text) {
  if (!file_.isOpen()) return;
  file_.write(utcClock() + " -- " + text.toUtf8() + '\n');
}

}  // namespace devsim
