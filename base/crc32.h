// CRC-32 (reflected polynomial 0xEDB88320, initial value and final XOR
// 0xFFFFFFFF), the checksum of every file of the installation. Equal to
// zlib's crc32; faster where the processor multiplies carry-less.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gx {

// Continues CRC (0 to start) over N bytes, as zlib's crc32(CRC, DATA, N).
// Any thread.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t n);

}  // namespace gx
