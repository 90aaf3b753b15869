#pragma once
// The dialog that asks for a proxy's user name and password, in the
// application's look, over the active window.

#include "plugins/proxy/proxy_login.h"

namespace plugins {

// Calls `answered` when the person presses a button (before the dialog's loop ends).
void askWithDialog(const QString& proxy, const QString& realm, ProxyLogin::Answered answered);

}  // namespace plugins
