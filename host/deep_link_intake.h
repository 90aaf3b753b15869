#pragma once
// Deep links handed to the program on the desktop: each URL is an open-URLs
// request; an https link of one of the service's hosts is a universal link.

#include "platform/system_log.h"

#include <QStringList>
#include <QUrl>

namespace host {

class AppDelegate;

bool isUniversalLink(const QUrl& url);

// Delivers the URLs in list order; arguments that are not absolute URLs are logged and skipped.
void deliverCommandLineUrls(AppDelegate& delegate, const QStringList& urls, platform::SystemLog& log);

}  // namespace host
