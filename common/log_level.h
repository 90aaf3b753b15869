#pragma once
// How a line is filed in the system log; one scale for every layer.

namespace common {

enum class LogLevel { Debug, Info, Warning, Error };

}  // namespace common
