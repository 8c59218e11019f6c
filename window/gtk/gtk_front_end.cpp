#include "window/gtk/gtk_front_end.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/main_window.h"
#include "platform/message_box.h"
#include "window/gtk/gtk_view.h"
#include "window/gtk/message_boxes.h"
#include "window/gtk/news_view.h"
#include "window/gtk/options_dialog.h"
#include "window/gtk/skin_images.h"

namespace gx {
namespace {

// The patch thread's notifications run on the event loop ahead of drawing.
bool DispatchToEventLoop(std::function<void()> task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return true;
}

// The progress timer ranks below input and drawing, like a window timer
// that only fires when nothing else waits: ticking every millisecond, it
// must never starve the redraws it causes.
gboolean OnProgressTimer(gpointer data) {
  static_cast<CZRNewPatcherDlg*>(data)->OnTimer();
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool GtkDisplayAvailable() {
  const char* x = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  if ((x == nullptr || *x == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
  // The launcher's own arguments are left alone: the toolkit gets none.
  return gtk_init_check(nullptr, nullptr) != FALSE;
}

GtkOutcome RunGtkFrontEnd(CZRNewPatcherDlg::Hooks hooks) {
  if (!gtk_init_check(nullptr, nullptr)) return GtkOutcome::kNoSkin;
  SkinImages images;
  std::string error;
  if (!images.Load(SkinResourceDir(), &error)) {
    std::fprintf(stderr, "The launcher's skin cannot be read: %s\n", error.c_str());
    return GtkOutcome::kNoSkin;
  }

  auto boxes = std::make_shared<GtkMessageBoxes>();
  gxp::MessageBoxHandler previous = gxp::SetMessageBoxHandler(
      [boxes](const gxp::MessageBoxRequest& request) { return boxes->Show(request); });

  GtkView view(images, NewsPageUrl());
  CZRNewPatcherDlg dialog(&view, std::move(hooks));
  guint timer = 0;
  bool in_main_loop = false;

  GtkView::Actions actions;
  actions.start = [&dialog] { dialog.OnStart(); };
  actions.setting = [&view] { RunOptionsDialog(view.window()); };
  actions.full_check = [&dialog] { dialog.OnFullCheck(); };
  actions.close = [&dialog] { dialog.OnClose(); };
  // The window is going away: stop the timer, dismiss open boxes (a worker
  // may wait on one), then stop the patch thread and end the loop.
  actions.destroyed = [&] {
    if (timer != 0) g_source_remove(timer);
    timer = 0;
    boxes->Close();
    dialog.OnDestroy();
    if (in_main_loop) gtk_main_quit();
  };
  view.SetActions(actions);

  gxp::RegisterMainWindow(
      &dialog,
      [&dialog](int message, gxp::WindowRecordPtr record) {
        dialog.OnPatchMessage(message, std::move(record));
      },
      DispatchToEventLoop);

  GtkOutcome outcome = GtkOutcome::kClosed;
  if (!dialog.OnInitDialog()) {
    outcome = dialog.startup_refused() ? GtkOutcome::kStartupEnded : GtkOutcome::kRunFailed;
    view.Destroy();  // runs OnDestroy through the destroyed action
  } else {
    timer = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, 1, OnProgressTimer, &dialog, nullptr);
    view.Show();
    in_main_loop = true;
    gtk_main();
    in_main_loop = false;
    if (dialog.closed_by_patch_run()) outcome = GtkOutcome::kRunFailed;
  }
  // Whatever the loop left queued (messages of a stopped worker) is dropped
  // by the message service; running it here frees it. Bounded, in case a
  // source keeps itself ready.
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  dialog.OnDestroy();
  gxp::SetMessageBoxHandler(previous);
  return outcome;
}

}  // namespace gx
