// The launcher's start-up: the application object's set-up (crash reporter
// and crash handlers) and the start-up sequence InitPatcher.
#pragma once

#include <string>

#include "app/launch_parameters.h"
#include "base/build_info.h"
#include "platform/instance_lock.h"

namespace gx {

inline constexpr const char* kInstanceMutexName = "VORANTE";

// Configures the crash reporter, writes its first log entry and installs the
// crash handlers (process group first, then this thread's group).
void SetUpApplication();

// Outcome of InitPatcher: kContinue is the window's 1; the others are its 0
// (a quit was posted) with the reason, so the caller can pick an exit code.
enum class StartupResult { kContinue, kNotFromLauncher, kAlreadyRunning };

// Steps C1 to C6: command line, launcher check, LOGIN_ADDRESS.lad, the
// single instance, the runtime object. The environment checks that follow
// belong to the window side. The lock is held in LOCK until the process
// ends.
StartupResult InitPatcher(gxp::InstanceLock* lock);

// Text of the first crash-log entry: "0,<instance tag>,0,__PATCHER__,".
std::string FirstCrashLogEntry();

}  // namespace gx
