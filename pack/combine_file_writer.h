// Writing pack files: entries are encoded by their storage flag, laid out
// back to back in entry order (offset of entry i + 1 = offset of entry i +
// its stored size), and the header and records are scrambled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/combine_file_records.h"

namespace gx {

// One file to put into a pack, not yet encoded.
struct CombinePackItem {
  std::string name;   // bare file name; stored upper-case
  std::string plain;  // the file's bytes
  std::uint8_t flag = 0;
};

// One entry already in its stored form; ENTRY's offset is set on writing.
struct CombineStoredItem {
  CombineFileEntry entry;  // plain (unscrambled), name normalised
  std::string stored;
};

// Encodes ITEM into its stored form; false (with a reason in ERROR) when
// the name is too long or the encoding fails.
bool EncodePackItem(const CombinePackItem& item, CombineStoredItem* out, std::string* error);

// The complete pack file for ITEMS, offsets recomputed; false when it
// would reach 2 GiB.
bool BuildCombineFile(std::vector<CombineStoredItem>& items, std::string* bytes);

// Encodes ITEMS and writes the pack to PATH through a temporary file, so
// PATH holds the old or the new pack, never a part.
bool WriteCombineFile(const std::string& path, const std::vector<CombinePackItem>& items,
                      std::string* error);

}  // namespace gx
