#include "pack/combine_entry_codec.h"

#include <zlib.h>

#include <climits>

#include "base/cipher_keys.h"
#include "base/text.h"
#include "base/zrbl_util.h"

namespace gx {
namespace {

// Deflate cannot expand data by more than about 1032:1, so a size beyond
// this bound is a lie and is refused before any memory is taken for it.
std::uint64_t MaxInflatedSize(std::uint64_t compressed) { return compressed * 1040 + 64; }

bool Inflate(std::string_view compressed, std::uint32_t size, std::string* plain) {
  if (size > MaxInflatedSize(compressed.size()) || compressed.size() > UINT_MAX ||
      std::uint64_t{size} + 1 > UINT_MAX)
    return false;
  std::string out(size, '\0');
  // One extra byte of room tells a stream that inflates to more than SIZE
  // from one that fits exactly.
  out.push_back('\0');
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&zs, Z_FINISH);
  const bool ok = status == Z_STREAM_END && zs.avail_in == 0 && zs.total_out == size;
  inflateEnd(&zs);
  if (!ok) return false;
  out.resize(size);
  *plain = std::move(out);
  return true;
}

bool Deflate(std::string_view plain, std::string* compressed) {
  if (plain.size() > UINT_MAX / 2) return false;
  uLongf length = compressBound(static_cast<uLong>(plain.size()));
  std::string out(length, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return false;
  out.resize(length);
  *compressed = std::move(out);
  return true;
}

}  // namespace

bool IsEncipheredExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = ToUpperAscii(name.substr(dot));
  return ext == ".LUA" || ext == ".FX" || ext == ".XET" || ext == ".TET";
}

bool DecodeEntryData(const CombineFileEntry& entry, std::string_view stored, std::string* plain) {
  if (stored.size() != entry.stored_size) return false;
  if (entry.flag != 1) {
    if (entry.size != entry.stored_size) return false;
    plain->assign(stored);
    return true;
  }
  if (!IsEncipheredExtension(entry.Name())) return Inflate(stored, entry.size, plain);
  if (stored.empty() || stored.size() % 16 != 0 || stored.size() > INT32_MAX) return false;
  std::int32_t scrambled_length = 0;
  const std::uint8_t* scrambled = CZRBLUtil::DecipherData(
      stored.data(), static_cast<std::int32_t>(stored.size()), &scrambled_length);
  if (scrambled == nullptr || scrambled_length <= 0) return false;
  const std::uint8_t* compressed =
      CZRBLUtil::XORDecrypt(scrambled, scrambled_length, DataXorKey(), 1);
  if (compressed == nullptr) return false;
  return Inflate(std::string_view(reinterpret_cast<const char*>(compressed),
                                  static_cast<std::size_t>(scrambled_length)),
                 entry.size, plain);
}

bool EncodeEntryData(std::string_view name, std::uint8_t flag, std::string_view plain,
                     std::string* stored) {
  if (plain.size() > UINT32_MAX) return false;
  if (flag != 1) {
    stored->assign(plain);
    return true;
  }
  std::string compressed;
  if (!Deflate(plain, &compressed)) return false;
  if (!IsEncipheredExtension(name)) {
    *stored = std::move(compressed);
    return true;
  }
  if (compressed.size() > INT32_MAX - 32) return false;
  const std::uint8_t* scrambled = CZRBLUtil::XORDecrypt(
      compressed.data(), static_cast<std::int32_t>(compressed.size()), DataXorKey(), 0);
  if (scrambled == nullptr) return false;
  std::int32_t cipher_length = 0;
  const std::uint8_t* cipher = CZRBLUtil::EncipherData(
      scrambled, static_cast<std::int32_t>(compressed.size()), &cipher_length);
  if (cipher == nullptr || cipher_length <= 0) return false;
  stored->assign(reinterpret_cast<const char*>(cipher), static_cast<std::size_t>(cipher_length));
  return true;
}

}  // namespace gx
