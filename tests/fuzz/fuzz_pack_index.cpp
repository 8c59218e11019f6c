// The pack index reader; whatever it accepts must serialise again to the
// same length and parse again. The input is taken as a plain index and
// scrambled first (see fuzz_pack_reader.cpp for why).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/cipher_keys.h"
#include "pack/combine_header_file.h"

namespace {

std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void ScrambleRecords(std::string* bytes) {
  auto* p = reinterpret_cast<std::uint8_t*>(bytes->data());
  const std::uint64_t n = bytes->size();
  if (n < 4) return;
  const std::uint32_t records = GetU32(p);
  std::uint64_t pos = 4;
  for (std::uint32_t r = 0; r < records && pos + gx::kCombineHeaderBytes <= n; ++r) {
    gx::CombineFileHeader header = gx::CombineFileHeader::FromBytes(p + pos);
    const std::uint32_t count = header.count;
    header.Encode();
    header.ToBytes(p + pos);
    pos += gx::kCombineHeaderBytes;
    for (std::uint32_t i = 0; i < count && pos + gx::kCombineEntryBytes <= n; ++i) {
      gx::CombineFileEntry entry = gx::CombineFileEntry::FromBytes(p + pos);
      entry.Encode();
      entry.ToBytes(p + pos);
      pos += gx::kCombineEntryBytes;
    }
    pos += 8;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gx::BuildKeyVectors();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  ScrambleRecords(&input);
  std::vector<gx::CombineHeaderFileData> records;
  if (!gx::ParseCombineHeaderFile(input, &records)) return 0;
  std::string bytes;
  if (!gx::BuildCombineHeaderFile(records, &bytes) || bytes.size() != size) std::abort();
  std::vector<gx::CombineHeaderFileData> again;
  if (!gx::ParseCombineHeaderFile(bytes, &again) || again.size() != records.size()) std::abort();
  return 0;
}
