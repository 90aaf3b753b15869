#pragma once
// The desktop's GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts)
// over Qt D-Bus: a session, one bound shortcut, and its Activated signal.
// Each step follows the portal's Request/Response flow (portal_request.h).
//
// A portal names the application that asks from its systemd scope; a program
// started otherwise has no name there, and GNOME's portal binds nothing for
// it. Where the portal has the host Registry (xdg-desktop-portal 1.19 and
// later) the program names itself first, on the same connection. A binding is
// believed only for what the portal's answer lists: a shortcut missing from it
// is not bound, whatever the response code.

#include "platform/application.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace platform::qt {

class GlobalShortcutsPortal : public QObject {
  Q_OBJECT
 public:
  GlobalShortcutsPortal();
  // Creates the session and binds `shortcut`; `done` says whether it worked.
  void bind(const GlobalShortcut& shortcut, std::function<void()> activated,
            std::function<void(bool bound, const QString& why)> done);

 private slots:
  void onActivated(const QDBusMessage& signal);

 private:
  // A GlobalShortcuts call through the portal's request plumbing.
  void request(const QString& method, QVariantList arguments,
               std::function<void(uint response, const QVariantMap& results)> answered);
  void fail(const QString& why);
  void registerThenBind();
  void bindInSession();

  GlobalShortcut shortcut_;
  std::function<void()> activated_;
  std::function<void(bool, const QString&)> done_;
  QString sessionHandle_;
};

// The trigger the portal reports for `shortcutId` in a BindShortcuts answer's
// results; none when the answer does not list that shortcut.
std::optional<QString> boundTrigger(const QVariantMap& results, const QString& shortcutId);

}  // namespace platform::qt
