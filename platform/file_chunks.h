// Reading a whole file as a series of memory chunks through one small
// buffer that stays in the processor's cache between the read and its use.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace gxp {

// Calls VISIT with each consecutive chunk of PATH (none for an empty
// file). False when the file cannot be opened or read; VISIT may have seen
// part of it then. The chunk is valid only during the call.
bool ForEachFileChunk(const std::string& path,
                      const std::function<void(const void* data, std::size_t size)>& visit);

}  // namespace gxp
