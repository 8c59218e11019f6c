// Opening a web page in the desktop's browser: the stand-in for the shell
// "open" of the system browser with a page address.
#pragma once

#include <functional>
#include <string>

namespace gxp {

// Hands URL to the desktop's URL opener (xdg-open), detached: the call
// returns at once and a failure to open is ignored (the page is a
// courtesy; the launcher goes on either way). Without a desktop (no DISPLAY
// and no WAYLAND_DISPLAY), or with GX_NO_BROWSER=1, it prints
// "Open page: URL" to stderr instead, which is what the console front end
// shows. An installed handler replaces all of
// this (front ends and tests use it).
void OpenUrl(const std::string& url);

using OpenUrlHandler = std::function<void(const std::string& url)>;
// Installs HANDLER (empty restores the default) and returns the previous one.
OpenUrlHandler SetOpenUrlHandler(OpenUrlHandler handler);

}  // namespace gxp
