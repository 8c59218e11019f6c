// The launcher's build tag: shown in the window's launcher version label
// and part of the instance tag in the crash reporter's first log entry.
#pragma once

namespace gx {

inline constexpr const char* kBuildTag = "_161201_";

}  // namespace gx
