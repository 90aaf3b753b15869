#pragma once
// The UI layer's debug log: one line per event, to standard error.

#include <QCborMap>
#include <QString>

#include <functional>

namespace app {

void debugLog(const QString& line);

// Replaces where lines go (tests); an empty sink restores standard error.
void setLogSink(std::function<void(const QString&)> sink);

// The text form of a map in log lines: compact JSON.
QString mapText(const QCborMap& map);

}  // namespace app
