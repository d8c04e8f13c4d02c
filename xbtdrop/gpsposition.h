#pragma once
// The ship's position from gpsd through its client library (libgps): opens
// a watch, reads reports until one carries a 2D or 3D fix, closes. Called by
// the session on the main thread at the launch; blocks for at most the
// given time.
#include <QString>
#include <optional>

#include "options.h"

namespace xbtdrop {

// The first fix gpsd at host:port reports within ms milliseconds; nothing,
// with the reason, when no gpsd answers there or it has no fix.
std::optional<Position> ReadGpsdPosition(const QString& host, const QString& port, int ms, QString* why);

}  // namespace xbtdrop
