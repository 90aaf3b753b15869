#pragma once
// The desktop's notification server, for notifications the program shows on
// its own behalf (the page's notifications). Each notification carries its
// own handlers; only ids this program was given ever reach them. Main thread only.

#include <QImage>
#include <QString>

#include <functional>

namespace platform {

struct DesktopNotification {
  QString title;
  QString body;
  QImage image;         // null: none
  uint replacesId = 0;  // a shown notification this one takes the place of
  // A button beside the click, with its text; empty: none.
  QString actionLabel;
  // Stays until the program closes it (a state that lasts), instead of expiring.
  bool resident = false;
};

struct DesktopNotificationHandlers {
  // The server's id, on a later turn; 0 when it could not be shown.
  std::function<void(uint id)> shown;
  // The user clicked it (the "default" action); the token lets the window come forward.
  std::function<void(const QString& activationToken)> clicked;
  // The desktop closed it (expired, dismissed, replaced by the server).
  std::function<void()> closed;
  // The user pressed the button named by actionLabel.
  std::function<void()> acted;
};

class NotificationServer {
 public:
  virtual ~NotificationServer() = default;
  virtual void notify(const DesktopNotification& notification, DesktopNotificationHandlers handlers) = 0;
  virtual void close(uint id) = 0;
};

}  // namespace platform
