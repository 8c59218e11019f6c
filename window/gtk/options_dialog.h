// The options dialog: full screen and muted sound for the game, kept in
// ./OPTION.INI. Modal; OK saves, closing it any other way saves nothing.
#pragma once

#include <gtk/gtk.h>

namespace gx {

// Window thread. PARENT may be null.
void RunOptionsDialog(GtkWindow* parent);

}  // namespace gx
