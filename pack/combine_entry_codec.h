// The storage layers of a pack entry's bytes:
//   flag not 1              the file as is;
//   flag 1, .LUA .FX .XET .TET  SEED-CBC over (DataXorKey scramble over a
//                           zlib stream);
//   flag 1, other names     a zlib stream.
// The inflated length must equal the entry's size, and the stored bytes
// must hold exactly one complete zlib stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pack/combine_file_records.h"

namespace gx {

// True when NAME (compared upper-case, from its last dot) is one of the
// four enciphered extensions.
bool IsEncipheredExtension(std::string_view name);

// Decodes STORED (the entry's stored_size bytes) into PLAIN; false when
// the bytes do not match the entry (wrong lengths, bad padding, not one
// zlib stream, a size no zlib stream of that length can give).
bool DecodeEntryData(const CombineFileEntry& entry, std::string_view stored, std::string* plain);

// Encodes PLAIN for an entry named NAME with storage FLAG into STORED.
// Sets nothing in the entry; the caller records size and stored size.
bool EncodeEntryData(std::string_view name, std::uint8_t flag, std::string_view plain,
                     std::string* stored);

}  // namespace gx
