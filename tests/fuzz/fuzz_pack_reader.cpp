// The pack reader and the entry decoder over arbitrary pack bytes. The
// input is taken as a plain (unscrambled) pack and scrambled first, so the
// fuzzer explores counts, offsets and names directly; the scramble is a
// fixed bijection, so every on-disk pack is still reachable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/cipher_keys.h"
#include "base/zrbl_util.h"
#include "pack/combine_entry_codec.h"
#include "pack/combine_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gx::BuildKeyVectors();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
  if (size >= gx::kCombineHeaderBytes) {
    gx::CombineFileHeader header = gx::CombineFileHeader::FromBytes(p);
    const std::uint32_t count = header.count;
    header.Encode();
    header.ToBytes(p);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t at = gx::kCombineHeaderBytes + gx::kCombineEntryBytes * i;
      if (at + gx::kCombineEntryBytes > size) break;
      gx::CombineFileEntry entry = gx::CombineFileEntry::FromBytes(p + at);
      entry.Encode();
      entry.ToBytes(p + at);
    }
  }
  gx::CZRBLCombineFile pack;
  if (!pack.ParseTable(bytes, size)) return 0;
  const std::uint64_t region = pack.DataRegionOffset();
  const std::string_view view(bytes);
  for (const auto& entry : pack.GetEntries()) {
    if (!pack.EntryInDataRegion(entry)) continue;
    std::string plain;
    gx::DecodeEntryData(
        entry, view.substr(region + static_cast<std::uint64_t>(entry.offset), entry.stored_size),
        &plain);
  }
  gx::CZRBLUtil::ReleaseThreadBuffers();
  return 0;
}
