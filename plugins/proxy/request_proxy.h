#pragma once
// The proxy for one of the program's own requests: the one the web engine
// takes for the same address (see engine_proxy_rules.h), a PAC script's
// answer included. Main thread.

#include "plugins/proxy/engine_proxy_rules.h"

#include <QCoro/QCoroTask>
#include <QNetworkProxy>

#include <optional>

class QNetworkAccessManager;

namespace plugins {

// None: the engine follows the desktop's settings, and so does the request
// (Qt's system proxy configuration, left on). A PAC script that cannot be
// fetched or run means no proxy, as in the engine.
QCoro::Task<std::optional<QNetworkProxy>> proxyLikeTheEngine(QUrl url, EngineProxyRules rules);

// Answers the manager's proxy logins through the one dialog of the run;
// `request` names the request it makes.
void answerProxyLogins(QNetworkAccessManager& manager, const QString& request);

}  // namespace plugins
