#pragma once
// The desktop's GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts)
// over Qt D-Bus: a session, one bound shortcut, and its Activated signal.
// Each step follows the portal's Request/Response flow: the call names a
// handle token, the answer comes as a Response signal on the request object
// that token predicts, subscribed to before the call is made.

#include "platform/application.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <functional>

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
  // Calls `method` with `arguments` (the last one the options map that gets
  // the handle token) and runs `answered` with the Response.
  void request(const QString& method, QVariantList arguments,
               std::function<void(uint response, const QVariantMap& results)> answered);
  void fail(const QString& why);

  GlobalShortcut shortcut_;
  std::function<void()> activated_;
  std::function<void(bool, const QString&)> done_;
  QString sessionHandle_;
  int nextToken_ = 1;
};

// Waits for the Response of one request object, then goes.
class PortalRequest : public QObject {
  Q_OBJECT
 public:
  PortalRequest(const QString& path, std::function<void(uint, const QVariantMap&)> answered, QObject* parent);
  // The call itself failed: no Response will come.
  void abandon();

 private slots:
  void onResponse(uint response, const QVariantMap& results);

 private:
  QString path_;
  std::function<void(uint, const QVariantMap&)> answered_;
};

}  // namespace platform::qt
