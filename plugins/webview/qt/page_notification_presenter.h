#pragma once
// The profile's presenter of the page's notifications (web Notification API):
// each one goes to the desktop's notification server. A notification with
// the tag of a shown one takes its place; the page closing one closes it on
// the desktop; the desktop closing one tells the page; a click brings the
// window forward and tells the page. Qt's own fallback presenter (a second
// tray icon with a balloon) never appears. A close or a replacement that comes
// before the server has given the id is applied when the id comes. At most
// kMaxKept notifications are kept: a newer one closes the oldest.

#include "plugins/webview/web_view_desktop.h"

#include <QObject>

#include <map>
#include <memory>

class QWebEngineNotification;

namespace plugins::qt {

class PageNotificationPresenter : public QObject {
  Q_OBJECT
 public:
  static constexpr size_t kMaxKept = 50;

  explicit PageNotificationPresenter(WebViewDesktop desktop);
  ~PageNotificationPresenter() override;

  void present(std::unique_ptr<QWebEngineNotification> notification);
  // For tests: how many notifications are kept.
  size_t kept() const { return entries_.size(); }

 private:
  struct Entry;
  void forget(quint64 key);
  // Closes it on the desktop now, or as soon as its id comes.
  void closeOnDesktop(quint64 key);

  WebViewDesktop desktop_;
  quint64 nextKey_ = 1;
  std::map<quint64, std::unique_ptr<Entry>> entries_;
};

}  // namespace plugins::qt
