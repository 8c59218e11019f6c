// CZRBLCombineFile: one pack file opened for reading its table. Opening
// reads the header and the whole entry table into memory, unscrambled and
// with names normalised and upper-cased; entries are then copied out by
// number. The data region is not read here (see ReadEntryData).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pack/combine_file_records.h"

namespace gx {

class CZRBLCombineFile {
 public:
  CZRBLCombineFile() = default;
  ~CZRBLCombineFile() { Release(); }

  // False without a trace when the file cannot be opened (the table is
  // then left as it was), and false when it is unreadable: shorter than
  // its header and table, a count that does not fit the file, a name
  // without terminator, or 2 GiB or more. An unreadable pack leaves an
  // empty table.
  bool OpenCombineFile(const std::string& path);
  // The same checks over bytes in memory: BYTES starts with the header and
  // holds at least the whole table; FILE_SIZE is the length of the whole
  // pack (BYTES may stop before the data region). The path is not changed.
  bool ParseTable(std::string_view bytes, std::uint64_t file_size);

  // Copies entry FILE_INDEX; out of range gives trace 30060 and false.
  bool GetSingleFileHeader(std::int32_t file_index, CombineFileEntry* out) const;

  std::int32_t GetFileCount() const { return static_cast<std::int32_t>(entries_.size()); }
  const CombineFileHeader& GetHeader() const { return header_; }
  const std::vector<CombineFileEntry>& GetEntries() const { return entries_; }
  std::string GetPath() const { return path_; }
  std::uint32_t GetCRC() const { return crc_; }
  void SetCRC(std::uint32_t crc) { crc_ = crc; }

  // Where the data region starts in the file and how long it is.
  std::uint64_t DataRegionOffset() const {
    return kCombineHeaderBytes + kCombineEntryBytes * entries_.size();
  }
  std::uint64_t DataRegionSize() const { return data_region_size_; }
  // True when ENTRY's bytes lie inside the data region.
  bool EntryInDataRegion(const CombineFileEntry& entry) const;

  // Reads the stored bytes of entry FILE_INDEX from the pack file; false
  // when the index is bad, the entry lies outside the data region or the
  // file cannot be read.
  bool ReadStoredBytes(std::int32_t file_index, std::string* stored) const;

  void Release();

 private:
  CombineFileHeader header_;
  std::vector<CombineFileEntry> entries_;
  std::string path_;
  std::uint32_t crc_ = 0;
  std::uint64_t data_region_size_ = 0;
};

// Packs and data regions are addressed with signed 32-bit offsets.
inline constexpr std::uint64_t kMaxCombineFileBytes = 0x7FFFFFFF;

}  // namespace gx
