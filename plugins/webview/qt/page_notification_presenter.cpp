#include "plugins/webview/qt/page_notification_presenter.h"

#include <QPointer>
#include <QWebEngineNotification>

#include <algorithm>

namespace plugins::qt {

struct PageNotificationPresenter::Entry {
  std::unique_ptr<QWebEngineNotification> notification;
  uint id = 0;
  // Closed or replaced before the server gave its id: closed once it does.
  bool closeWhenShown = false;
};

PageNotificationPresenter::PageNotificationPresenter(WebViewDesktop desktop) : desktop_(std::move(desktop)) {}

PageNotificationPresenter::~PageNotificationPresenter() = default;

void PageNotificationPresenter::present(std::unique_ptr<QWebEngineNotification> notification) {
  if (!notification || !desktop_.notify) return;
  PageNotificationRequest request{notification->title(), notification->message(), notification->icon(), 0};
  // A notification with the tag of a shown one of the same origin takes its place.
  if (!notification->tag().isEmpty()) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const QWebEngineNotification& shown = *it->second->notification;
      if (shown.tag() == notification->tag() && shown.origin() == notification->origin() &&
          !it->second->closeWhenShown) {
        if (it->second->id) {
          request.replacesId = it->second->id;
          forget(it->first);
        } else {
          // Still on its way to the server: it is closed when its id comes.
          closeOnDesktop(it->first);
        }
        break;
      }
    }
  }
  // A page that never lets go of its notifications does not grow without
  // bound: the oldest goes, from the desktop and for the page.
  for (;;) {
    const auto isKept = [](const auto& entry) { return !entry.second->closeWhenShown; };
    if (size_t(std::count_if(entries_.begin(), entries_.end(), isKept)) < kMaxKept) break;
    const auto oldest = std::find_if(entries_.begin(), entries_.end(), isKept);
    oldest->second->notification->close();
    closeOnDesktop(oldest->first);
  }
  const quint64 key = nextKey_++;
  QWebEngineNotification* raw = notification.get();
  entries_[key] = std::make_unique<Entry>(Entry{std::move(notification), 0, false});
  // The page closed it: it goes from the desktop too.
  connect(raw, &QWebEngineNotification::closed, this, [this, key] { closeOnDesktop(key); });

  const QPointer<PageNotificationPresenter> self(this);
  PageNotificationHandlers handlers;
  handlers.shown = [self, key](uint id) {
    if (!self) return;
    const auto it = self->entries_.find(key);
    if (it == self->entries_.end()) return;
    if (!id) {
      self->forget(key);
      return;
    }
    it->second->id = id;
    if (it->second->closeWhenShown) {
      self->closeOnDesktop(key);
      return;
    }
    it->second->notification->show();
  };
  handlers.clicked = [self, key](const QString& activationToken) {
    if (!self) return;
    const auto it = self->entries_.find(key);
    if (it == self->entries_.end()) return;
    if (self->desktop_.raiseWindow) self->desktop_.raiseWindow(activationToken);
    it->second->notification->click();
  };
  handlers.closed = [self, key] {
    if (!self) return;
    const auto it = self->entries_.find(key);
    if (it == self->entries_.end()) return;
    std::unique_ptr<Entry> entry = std::move(it->second);
    self->entries_.erase(it);
    entry->notification->close();
  };
  desktop_.notify(request, std::move(handlers));
}

void PageNotificationPresenter::closeOnDesktop(quint64 key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return;
  if (!it->second->id) {
    it->second->closeWhenShown = true;
    return;
  }
  if (desktop_.closeNotification) desktop_.closeNotification(it->second->id);
  forget(key);
}

void PageNotificationPresenter::forget(quint64 key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return;
  // Possibly inside one of the notification's own signals: it goes on a later turn.
  it->second->notification.release()->deleteLater();
  entries_.erase(it);
}

}  // namespace plugins::qt
