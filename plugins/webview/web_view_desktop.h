#pragma once
// What the host hands the web view plug-in when it registers it: the
// desktop's notification server for the page's own notifications, and a way
// to bring the program's window forward. The plug-in does not see the
// platform layer; these are its terms.

#include <QImage>
#include <QString>

#include <functional>

namespace plugins {

struct PageNotificationRequest {
  QString title;
  QString body;
  QImage image;
  uint replacesId = 0;
};

struct PageNotificationHandlers {
  std::function<void(uint id)> shown;                        // 0: not shown
  std::function<void(const QString& activationToken)> clicked;
  std::function<void()> closed;                              // by the desktop
};

struct WebViewDesktop {
  std::function<void(const PageNotificationRequest&, PageNotificationHandlers)> notify;
  std::function<void(uint id)> closeNotification;
  std::function<void(const QString& activationToken)> raiseWindow;
  // The page started or stopped playing sound (a call, a ringing tone).
  std::function<void(bool audible)> audibleChanged;
  // A load of the page ended, shown or failed (what start-up put off waits
  // for the first; a failed one may be the network's doing).
  std::function<void(bool failed)> loadEnded;
};

}  // namespace plugins
