// Reading Windows PE images from their bytes, without loading them: whether
// a file is a PE image at all, and the file version of its version resource
// (the fixed file information block that the version API returns for the
// root "\"). Pure functions over a byte buffer; every offset read from the
// image is checked against the buffer, so a damaged or hostile file gives
// false, never a read outside the buffer.
#pragma once

#include <cstdint>
#include <string_view>

namespace gxp {

// "MZ" header whose e_lfanew points at a "PE\0\0" signature inside DATA.
bool IsPeImage(std::string_view data);

struct FileVersion {
  std::uint32_t ms = 0;  // dwFileVersionMS: major << 16 | minor
  std::uint32_t ls = 0;  // dwFileVersionLS: build << 16 | revision
};

// Follows the headers to the resource directory, takes the first RT_VERSION
// (16) resource of the first name and language, and reads the
// VS_FIXEDFILEINFO after its "VS_VERSION_INFO" key. False when any part is
// missing, out of bounds or carries the wrong signature.
bool ParsePeFileVersion(std::string_view data, FileVersion* version);

}  // namespace gxp
