#include "base/crash_handlers.h"

namespace gx {

void InstallProcessCrashHandlers() {}
void InstallThreadCrashHandlers() {}

}  // namespace gx
