// The GTK front end of the launcher: the skinned window with its news page,
// progress bars and bitmap buttons. This header carries no toolkit types, so
// the application layer can pick a front end without including GTK.
#pragma once

#include "window/patcher_dialog.h"

namespace gx {

// How a windowed run ended; main turns it into the exit status.
enum class GtkOutcome {
  kClosed,        // 0: the player closed the launcher (or pressed PLAY)
  kRunFailed,     // 1: the patch run ended in failure, or no connection
  kStartupEnded,  // 2: start-up ended early (not from the launcher, already running)
  kNoSkin,        // the skin could not be loaded; nothing has run yet
};

// True when a display can be opened (DISPLAY or WAYLAND_DISPLAY is set and
// the toolkit starts on it). Main thread, before RunGtkFrontEnd.
bool GtkDisplayAvailable();

// Runs the launcher window until it is destroyed. The calling thread becomes
// the window thread. The skin comes from the resource folder (see
// SkinResourceDir in skin_images.h).
GtkOutcome RunGtkFrontEnd(CZRNewPatcherDlg::Hooks hooks);

}  // namespace gx
