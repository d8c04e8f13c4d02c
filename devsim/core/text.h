#pragma once
// Byte texts as people read and type them: printable ASCII stays as it is,
// everything else is written with C escapes (\r, \n, \t, \\, \xHH).
#include <QByteArray>
#include <QString>
#include <optional>

namespace devsim {

// The readable form of raw bytes (transcripts, event lines).
QByteArray escapeBytes(const QByteArray& bytes);

// Reads C escapes (\r \n \t \0 \\ \" \xHH) in a typed text. Empty result on a
// malformed escape (with *ok false).
QByteArray unescapeText(const QString& text, bool* ok = nullptr);

// "on"/"off" and their usual synonyms.
std::optional<bool> parseSwitch(const QString& text);

// Byte-wise comparison of firmware version texts as the recorder's users do
// it (strcmp over at most n bytes, the terminating NUL counting as a byte).
int compareVersion(const QByteArray& a, const QByteArray& b, int n);

// Current UTC time as HH:MM:SS.mmm.
QByteArray utcClock();

}  // namespace devsim
