// Paths from the patch server are untrusted: a code-table or delete-table
// entry must never name a file outside the installation.
#pragma once

#include <string_view>

namespace gx {

// True when PATH (folder + name from the server) stays inside the
// installation: not empty, no ".." component, not absolute (a delete-table
// path may start with one "/", which the run reads as "./"), no drive
// letter or other colon, no backslash, no control character.
bool IsSafeInstallPath(std::string_view path, bool allow_leading_slash);

}  // namespace gx
