// The Windows environment a Windows game client meets when it runs through
// Wine: the stand-in for loading a system library, reading the machine's
// registry and reading a file's version resource. Everything is looked up
// in the Wine prefix ($WINEPREFIX, default ~/.wine), never in the prefix's
// running wineserver, so the checks work without starting Wine.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pe_image.h"

namespace gxp {

// The prefix folder, without a trailing "/".
std::string WinePrefix();

// Path of NAME in the system folder a 32-bit program sees: in a 64-bit
// prefix that is drive_c/windows/syswow64, otherwise system32. The file's
// name is matched without regard to case, as Windows does; when it is in
// neither folder, the path where it would be is returned.
std::string WineSystemFilePath(const std::string& name);

// "Loads" the system library NAME: it counts as loaded when the file is in
// syswow64 or system32 of the prefix and is a PE image. Returns a token
// that is non-null when loaded. Nothing is held open, so the token needs no
// release and may simply be forgotten.
void* LoadWineLibrary(const std::string& name);

// Reads string value VALUE_NAME of KEY (e.g. "Software\\Microsoft\\DirectX")
// under HKEY_LOCAL_MACHINE from the prefix's system.reg. A 32-bit program
// in a 64-bit prefix sees Software\Wow6432Node first, so that view is tried
// first there. False when the file, the key or the value is missing.
bool ReadWineMachineString(const std::string& key, const std::string& value_name,
                           std::string* value);

// File version from the version resource of the PE file at PATH; false when
// the file is missing, not a PE image, has no version resource, or is
// larger than any library we would look at (256 MiB).
bool ReadFileVersionResource(const std::string& path, FileVersion* version);

}  // namespace gxp
