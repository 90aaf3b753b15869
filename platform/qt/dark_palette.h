#pragma once

#include <QPalette>

namespace platform::qt {

// The dark palette used with the Fusion style, whatever the desktop's own theme is.
QPalette darkPalette();

}  // namespace platform::qt
