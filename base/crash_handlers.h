// The eleven crash handlers. Each hands a snapshot to the crash reporter,
// shows a message box with its name as text and caption, and ends the
// process with exit code 1 without running exit handlers or destructors.
#pragma once

namespace gx {

// Process group: pure-call, new handler, invalid-parameter, abort
// behaviour, then SIGABRT, SIGINT, SIGTERM. Installing twice is harmless.
void InstallProcessCrashHandlers();
// Per-thread group: terminate, unexpected, then SIGFPE, SIGILL, SIGSEGV.
void InstallThreadCrashHandlers();

}  // namespace gx
