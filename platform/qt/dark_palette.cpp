/*
 * Builds a fixed dark palette by setting colour roles for all groups first and then greying the
 * text roles of disabled widgets.
 */
#include "platform/qt/dark_palette.h"

namespace platform::qt {

QPalette darkPalette() {
  // Roles not set below keep the values of a default-constructed palette.
  QPalette p;
  const QColor window(0x1C, 0x1C, 0x1E);
  const QColor base(0x2C, 0x2C, 0x2E);
  const QColor text(0xF2, 0xF2, 0xF7);
  const QColor disabled(0x8E, 0x8E, 0x93);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, base);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, QColor(0x5A, 0x65, 0xEA));
  p.setColor(QPalette::Highlight, QColor(0x5A, 0x65, 0xEA));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::PlaceholderText, disabled);
  // Has to follow the calls above: setColor without a group writes the Disabled group too and
  // would undo these.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

}  // namespace platform::qt
