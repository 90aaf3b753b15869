#pragma once
// The UI layer's log: one line per event, into the program's log (the system
// log and standard error) through the engine; to standard error before it exists.

#include "common/log_text.h"

#include <QCborMap>
#include <QString>

#include <functional>

namespace app {

// A line of information (most of the UI layer's lines).
void debugLog(const QString& line);
// Lines the system log files as warnings and errors.
void warningLog(const QString& line);
void errorLog(const QString& line);

// Replaces where lines go (tests); an empty sink restores standard error.
void setLogSink(std::function<void(const QString&)> sink);

using common::mapText;

}  // namespace app
