#pragma once
// Colours of the UI layer.

#include <QColor>

namespace app::theme {

// Background of the meeting screen and of the loading overlay (0xFF1C1C1E).
inline const QColor kScreenBackground = QColor::fromRgba(0xFF1C1C1E);
// Light, semi-transparent tones on the dark background.
inline const QColor kOverlayForeground = QColor(255, 255, 255, 178);
inline const QColor kOverlayTrack = QColor(255, 255, 255, 40);
// The emphasised button of the update dialog (0xFF5A65EA).
inline const QColor kAccent = QColor::fromRgba(0xFF5A65EA);

}  // namespace app::theme
