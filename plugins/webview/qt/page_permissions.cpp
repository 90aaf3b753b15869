/*
 * Answers the page's permission requests through the program's own decision, with one of two
 * implementations compiled in by Qt version: permission objects from 6.8 on, page features before.
 * Both translate the engine's type into the program's resources and ask decide first. A refusal is
 * final, an approval grants at once, and approved screen capture goes on to a second step that
 * answers through a callback.
 */
#include "plugins/webview/qt/page_permissions.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#include <QWebEngineProfile>
#endif

namespace plugins::qt {

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

namespace {

// A combined request yields both resources in one list, so it gets a single answer. Types not
// listed become Other and still reach the decision instead of being dropped.
QList<PermissionResource> resourcesOf(QWebEnginePermission::PermissionType type) {
  using Type = QWebEnginePermission::PermissionType;
  switch (type) {
    case Type::MediaAudioCapture: return {PermissionResource::Microphone};
    case Type::MediaVideoCapture: return {PermissionResource::Camera};
    case Type::MediaAudioVideoCapture: return {PermissionResource::Camera, PermissionResource::Microphone};
    case Type::DesktopVideoCapture:
    case Type::DesktopAudioVideoCapture: return {PermissionResource::DisplayCapture};
    case Type::Notifications: return {PermissionResource::Notifications};
    case Type::Geolocation: return {PermissionResource::Geolocation};
    case Type::MouseLock: return {PermissionResource::PointerLock};
    default: return {PermissionResource::Other};
  }
}

}  // namespace

void answerPermissionRequests(QWebEnginePage* page, PermissionDecision decide, DisplayPermission display) {
  // The page is also the connection's context, so the handler and the callbacks it owns go away
  // with the page.
  QObject::connect(page, &QWebEnginePage::permissionRequested, page,
                   [decide = std::move(decide), display = std::move(display)](QWebEnginePermission permission) {
                     const QList<PermissionResource> resources = resourcesOf(permission.permissionType());
                     if (!decide(permission.origin(), resources)) return permission.deny();
                     // The whole list is compared: {Camera, Microphone} is granted here, while
                     // {DisplayCapture} goes on to the display step.
                     if (resources != QList{PermissionResource::DisplayCapture}) return permission.grant();
                     // The callback holds its own copy of the permission, so the answer may come
                     // after this handler has returned.
                     display(permission.origin(), [permission](bool granted) mutable {
                       granted ? permission.grant() : permission.deny();
                     });
                   });
}

void grantNotifications(QWebEnginePage* page, const QUrl& origin) {
  // Granted without a request from the page and without asking decide.
  page->profile()->queryPermission(origin, QWebEnginePermission::PermissionType::Notifications).grant();
}

#else

namespace {

// Must give the same resources as the newer variant above, so that decide sees no difference
// between Qt versions.
QList<PermissionResource> resourcesOf(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture: return {PermissionResource::Microphone};
    case QWebEnginePage::MediaVideoCapture: return {PermissionResource::Camera};
    case QWebEnginePage::MediaAudioVideoCapture: return {PermissionResource::Camera, PermissionResource::Microphone};
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture: return {PermissionResource::DisplayCapture};
    case QWebEnginePage::Notifications: return {PermissionResource::Notifications};
    case QWebEnginePage::Geolocation: return {PermissionResource::Geolocation};
    case QWebEnginePage::MouseLock: return {PermissionResource::PointerLock};
    default: return {PermissionResource::Other};
  }
}

}  // namespace

void answerPermissionRequests(QWebEnginePage* page, PermissionDecision decide, DisplayPermission display) {
  QObject::connect(
      page, &QWebEnginePage::featurePermissionRequested, page,
      [page, decide = std::move(decide), display = std::move(display)](const QUrl& origin,
                                                                       QWebEnginePage::Feature feature) {
        // A feature request has no object of its own: origin and feature together name it, so both
        // are copied. The answer may come after the page is gone, and the guarded pointer then
        // turns it into nothing.
        auto answer = [page = QPointer<QWebEnginePage>(page), origin, feature](bool granted) {
          if (page)
            page->setFeaturePermission(origin, feature,
                                       granted ? QWebEnginePage::PermissionGrantedByUser
                                               : QWebEnginePage::PermissionDeniedByUser);
        };
        const QList<PermissionResource> resources = resourcesOf(feature);
        if (!decide(origin, resources)) return answer(false);
        if (resources != QList{PermissionResource::DisplayCapture}) return answer(true);
        // The last use of answer, so it can be moved; the two early returns above have already
        // called it for the other cases.
        display(origin, std::move(answer));
      });
}

void grantNotifications(QWebEnginePage* page, const QUrl& origin) {
  // Here the grant is set on the page by origin and feature, again ahead of any request.
  page->setFeaturePermission(origin, QWebEnginePage::Notifications, QWebEnginePage::PermissionGrantedByUser);
}

#endif

}  // namespace plugins::qt
