#pragma once
// A top-level window of the desktop. Main thread only.

#include "platform/geometry.h"

#include <QString>

#include <functional>

class QWidget;

namespace platform {

class Window {
 public:
  virtual ~Window() = default;

  // The window takes ownership of the content widget.
  virtual void setContent(QWidget* content) = 0;

  // Lets a press on the window's background drag the window.
  virtual void setMovableByWindowBackground(bool movable) = 0;
  virtual void setDarkAppearance() = 0;
  virtual void setClearBackground() = 0;

  virtual void setFrame(const Rect& frame, bool display) = 0;
  virtual Rect frame() const = 0;

  virtual void show() = 0;
  // Raises the window and gives it the keyboard focus. `activationToken` (from
  // a notification click or a later start) lets it come forward on desktops
  // that ask for one; empty when there is none.
  virtual void bringToFront(const QString& activationToken = {}) = 0;

  // Whether the window is the desktop's active one (it has the keyboard and is
  // not minimised).
  virtual bool isActive() const = 0;
  // `changed` runs each time the window becomes the active one or stops being it.
  virtual void watchActivation(std::function<void(bool active)> changed) = 0;
};

}  // namespace platform
