#pragma once
// The page's permission requests and answers, in the program's terms. The
// engine's interface for them changed with Qt 6.8 (QWebEnginePermission and
// permissionRequested replace featurePermissionRequested and
// setFeaturePermission); page_permissions.cpp is the one place that knows
// which one this build has.

#include "plugins/webview/web_view.h"

#include <QList>
#include <QUrl>

#include <functional>

class QWebEnginePage;

namespace plugins::qt {

// Decides a request of `origin` for every resource in the list: true grants them all.
using PermissionDecision = std::function<bool(const QUrl& origin, const QList<PermissionResource>& resources)>;

// The engine's leave to capture the screen or a window, for an origin that
// `decide` let ask: answered through `answer`, now or later.
using DisplayPermission = std::function<void(const QUrl& origin, std::function<void(bool granted)> answer)>;

// Answers each permission request of the page with `decide`; display capture
// goes on to `display` once `decide` lets the origin ask.
void answerPermissionRequests(QWebEnginePage* page, PermissionDecision decide, DisplayPermission display);

// Lets `origin` show notifications before it asks, so its first
// Notification.permission already reads "granted".
void grantNotifications(QWebEnginePage* page, const QUrl& origin);

}  // namespace plugins::qt
