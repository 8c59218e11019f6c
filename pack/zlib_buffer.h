// Whole-buffer zlib helpers: reading a compressed code table and writing
// the files the launcher inflates in place.
#pragma once

#include <cstddef>
#include <string>

namespace gx {

// Inflates exactly one complete zlib stream (nothing after it); false on a
// damaged stream or when the result would pass LIMIT bytes.
bool InflateZlib(const std::string& in, std::string* out, std::size_t limit);

// The largest size the launcher accepts when it inflates a downloaded file
// of COMPRESSED_SIZE bytes in place (its output buffer is sized from the
// input: compressBound(length + 26) * 50).
std::size_t LauncherInflateCapacity(std::size_t compressed_size);

// One zlib stream of DATA for a file the launcher inflates in place:
// compress2 at level 9, or at the highest lower level whose output the
// launcher can still inflate (very repetitive data compresses beyond the
// launcher's ratio cap; level 0 always fits). Same input, same bytes.
// *LEVEL, when given, receives the level used. False only when zlib fails.
bool DeflateForLauncher(const std::string& data, std::string* out, int* level = nullptr);

}  // namespace gx
