#include "pack/combine_file_writer.h"

#include "base/text.h"
#include "pack/combine_entry_codec.h"
#include "pack/combine_file.h"
#include "platform/files.h"

namespace gx {

bool EncodePackItem(const CombinePackItem& item, CombineStoredItem* out, std::string* error) {
  CombineStoredItem result;
  if (item.name.empty() || !result.entry.SetName(item.name)) {
    *error = "bad entry name: " + item.name;
    return false;
  }
  if (!EncodeEntryData(result.entry.Name(), item.flag, item.plain, &result.stored)) {
    *error = "cannot encode " + item.name;
    return false;
  }
  result.entry.flag = item.flag;
  result.entry.size = static_cast<std::uint32_t>(item.plain.size());
  result.entry.stored_size = static_cast<std::uint32_t>(result.stored.size());
  *out = std::move(result);
  return true;
}

bool BuildCombineFile(std::vector<CombineStoredItem>& items, std::string* bytes) {
  std::uint64_t total = kCombineHeaderBytes + kCombineEntryBytes * items.size();
  for (const auto& item : items) total += item.stored.size();
  if (total > kMaxCombineFileBytes) return false;
  bytes->clear();
  bytes->reserve(total);

  CombineFileHeader header;
  header.count = static_cast<std::uint32_t>(items.size());
  header.Encode();
  std::uint8_t record[kCombineEntryBytes];
  header.ToBytes(record);
  bytes->append(reinterpret_cast<const char*>(record), kCombineHeaderBytes);

  std::int64_t offset = 0;
  for (auto& item : items) {
    item.entry.offset = static_cast<std::int32_t>(offset);
    item.entry.stored_size = static_cast<std::uint32_t>(item.stored.size());
    offset += static_cast<std::int64_t>(item.stored.size());
    CombineFileEntry scrambled = item.entry;
    scrambled.Encode();
    scrambled.ToBytes(record);
    bytes->append(reinterpret_cast<const char*>(record), kCombineEntryBytes);
  }
  for (const auto& item : items) bytes->append(item.stored);
  return true;
}

bool WriteCombineFile(const std::string& path, const std::vector<CombinePackItem>& items,
                      std::string* error) {
  std::vector<CombineStoredItem> stored(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!EncodePackItem(items[i], &stored[i], error)) return false;
  std::string bytes;
  if (!BuildCombineFile(stored, &bytes)) {
    *error = "pack would reach 2 GiB";
    return false;
  }
  if (!gxp::WriteFileAtomically(path, bytes)) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace gx
