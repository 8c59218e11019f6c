// The news page of the launcher window: an embedded web view. Its address
// comes from the environment variable GX_NEWS_URL, else from the key URL of
// section NEWS in ./LOGIN_ADDRESS.lad, else a small page built into the
// launcher is shown. Once a document has loaded, its scroll bars are turned
// off: the page is made to fit the frame of the skin.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace gx {

// The configured address, or empty for the built-in page.
std::string NewsPageUrl();

// A new web view (a floating widget for the caller's container) showing URL,
// or the built-in page when URL is empty.
GtkWidget* CreateNewsView(const std::string& url);

}  // namespace gx
