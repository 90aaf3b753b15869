#pragma once
// The request plumbing every desktop portal call shares
// (org.freedesktop.portal.Request): the call names a handle token in its
// options, and the answer comes later as a Response signal on the request
// object that token predicts, subscribed to before the call is made.
// Main thread only; the session bus.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace portal {

// The portal's service and object, shared by its interfaces.
inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Calls `method` of the portal's `interface` with `arguments`, the last of
// which is the options map that gets the handle token. `answered` runs with
// the Response (0 success, 1 cancelled by the person, 2 other), `failed` when
// the call itself fails and no Response can come. Returns the request
// object's path, which also names what some portals hold until it is closed
// (an inhibition). The request is a child of `owner` and goes with it.
QString callPortal(QObject* owner, const QString& interface, const QString& method, QVariantList arguments,
                   std::function<void(uint response, const QVariantMap& results)> answered,
                   std::function<void(const QString& error)> failed);

// Ends what a request holds (Request.Close), without waiting.
void closePortalRequest(const QString& requestPath);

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

}  // namespace portal
