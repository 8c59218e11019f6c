// The on-disk records of a pack file (.CMF): the 104-byte header and the
// 528-byte entry record. All integers are little-endian. On disk the
// header's count and each whole entry record are scrambled with
// IndexXorKey; Encode scrambles a record in place, Decode undoes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace gx {

inline constexpr std::size_t kCombineHeaderBytes = 104;
inline constexpr std::size_t kCombineEntryBytes = 528;
// Name field: 256 UTF-16 code units; a name has at most 255 of them.
inline constexpr std::size_t kCombineNameUnits = 256;
inline constexpr std::size_t kCombineMaxNameUnits = 255;

struct CombineFileHeader {
  std::array<std::uint8_t, 100> reserved{};  // written as zero, ignored
  std::uint32_t count = 0;

  void Encode();
  void Decode();
  void ToBytes(std::uint8_t* out) const;  // kCombineHeaderBytes
  static CombineFileHeader FromBytes(const std::uint8_t* in);
};

struct CombineFileEntry {
  std::array<char16_t, kCombineNameUnits> name{};
  std::uint32_t size = 0;         // length after decoding
  std::uint32_t stored_size = 0;  // length in the data region
  std::int32_t offset = 0;        // from the start of the data region
  std::uint8_t flag = 0;          // 1 = encoded, else stored as is
  std::array<std::uint8_t, 3> padding{};

  void Encode();
  void Decode();
  void ToBytes(std::uint8_t* out) const;  // kCombineEntryBytes
  static CombineFileEntry FromBytes(const std::uint8_t* in);

  // The name before the first zero code unit, as UTF-8.
  std::string Name() const;
  // Stores NAME (UTF-8) upper-cased; false, nothing changed, when it has
  // more than 255 UTF-16 code units.
  bool SetName(const std::string& name);
  // Keeps the units before the first zero among the first 255, zeroes the
  // rest and upper-cases what is kept. False when no unit of the whole
  // field is zero (the name has no terminator).
  bool NormaliseName();
};

}  // namespace gx
