// Real modal message boxes for the windowed launcher. A box asked for on the
// window thread runs there at once; a box asked for by a worker (the patch
// thread) is handed to the window thread's event loop and the worker waits
// until the player has answered. Once the window is going away, open boxes
// are dismissed and further ones only print their text, so a worker that
// the window is stopping never waits for a box nobody can show.
#pragma once

#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/message_box.h"

namespace gx {

class GtkMessageBoxes {
 public:
  // The constructing thread is the window thread.
  GtkMessageBoxes();

  // Any thread: shows REQUEST and returns kIdOk or kIdCancel.
  int Show(const gxp::MessageBoxRequest& request);
  // Window thread: the window is being destroyed. Answers open boxes (OK for
  // OK-only boxes, Cancel otherwise) and wakes every waiting worker.
  void Close();

 private:
  struct Call;
  static gboolean RunCall(gpointer data);
  int RunDialog(const gxp::MessageBoxRequest& request);
  static int ClosedAnswer(const gxp::MessageBoxRequest& request);

  std::thread::id window_thread_;
  std::mutex mutex_;
  std::condition_variable answered_;
  bool closing_ = false;
  std::set<GtkWidget*> open_;  // window thread only
};

}  // namespace gx
