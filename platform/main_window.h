// The application's main window as a message target for worker threads.
//
// A worker "sends" a message the way SendMessageW does: the record is handed
// to the front end's event loop, the handler runs on the window thread, and
// the sender blocks until the handler has returned. The front end registers
// its window with a handler and, optionally, a dispatcher that puts a task
// on its event loop (a GTK front end wraps g_idle_add). Without a dispatcher
// the built-in queue is used; the thread that registered pumps it with
// PumpMainWindowMessages (console front end, tests).
//
// Ownership: the record always travels as a std::unique_ptr. When the
// handler runs, it receives the record and frees it. When nothing is
// delivered (no window, null handle, or the window went away first) the
// record is freed inside this service and the sender gets false, so a record
// can never be leaked or freed twice.
//
// Shutdown rule: the front end unregisters its window before it stops a
// worker that may send. Unregistering wakes every blocked sender: a sender
// whose message was still queued gets false (its record is freed); a sender
// whose handler is already running returns true at once instead of waiting
// for the handler, so a handler may itself unregister the window and stop
// the worker without a deadlock.
#pragma once

#include <functional>
#include <memory>

namespace gxp {

// Base of every record carried by a window message. The handler knows the
// concrete type from the message number.
struct WindowMessageRecord {
  virtual ~WindowMessageRecord() = default;
};
using WindowRecordPtr = std::unique_ptr<WindowMessageRecord>;

// Opaque window handle of the front end; null means "no window yet".
using MainWindowHandle = void*;
// Runs on the window thread. RECORD may be null (messages without record).
using MainWindowHandler = std::function<void(int message, WindowRecordPtr record)>;
// Schedules TASK to run once on the window thread; false when it cannot.
// Called from worker threads. The task must be run or destroyed, never both
// forgotten: destroying an unrun task is safe and frees what it holds.
using MainWindowDispatcher = std::function<bool(std::function<void()> task)>;

// Window thread. Registers (or replaces) the main window. The calling thread
// becomes the window thread: a send from it calls the handler directly.
void RegisterMainWindow(MainWindowHandle handle, MainWindowHandler handler,
                        MainWindowDispatcher dispatcher = nullptr);
// Window thread. Forgets the window, drops queued messages and wakes all
// blocked senders (see the shutdown rule above).
void UnregisterMainWindow();
// Any thread. True when a window with a non-null handle is registered.
bool HasMainWindow();
MainWindowHandle MainWindow();

// Any thread. Delivers MESSAGE with RECORD to the handler and waits until it
// returned. True when the handler ran (or was running when the window went
// away); false when nothing was delivered, in which case RECORD is freed.
bool SendMainWindowMessage(int message, WindowRecordPtr record = nullptr);

// Window thread, built-in queue only. Runs queued messages; waits up to
// TIMEOUT_MS for the first one when none is queued. Returns how many ran.
int PumpMainWindowMessages(unsigned timeout_ms);

}  // namespace gxp
