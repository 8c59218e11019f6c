#include "pack/combine_file_records.h"

#include <cstring>

#include "base/cipher_keys.h"
#include "base/text.h"
#include "base/zrbl_util.h"

namespace gx {

// The in-memory records have the on-disk sizes, so tables of them can be
// reasoned about like the files (they are still serialised field by field).
static_assert(sizeof(CombineFileHeader) == kCombineHeaderBytes);
static_assert(sizeof(CombineFileEntry) == kCombineEntryBytes);

namespace {

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Runs the index scramble (mode 0) or unscramble (mode 1) over BYTES.
void Scramble(std::uint8_t* bytes, std::size_t n, std::uint8_t mode) {
  const std::uint8_t* out =
      CZRBLUtil::XORDecrypt(bytes, static_cast<std::int32_t>(n), IndexXorKey(), mode);
  if (out != nullptr) std::memcpy(bytes, out, n);
}

}  // namespace

void CombineFileHeader::ToBytes(std::uint8_t* out) const {
  std::memcpy(out, reserved.data(), reserved.size());
  PutU32(out + 100, count);
}

CombineFileHeader CombineFileHeader::FromBytes(const std::uint8_t* in) {
  CombineFileHeader header;
  std::memcpy(header.reserved.data(), in, header.reserved.size());
  header.count = GetU32(in + 100);
  return header;
}

void CombineFileHeader::Encode() {
  std::uint8_t bytes[4];
  PutU32(bytes, count);
  Scramble(bytes, 4, 0);
  count = GetU32(bytes);
}

void CombineFileHeader::Decode() {
  std::uint8_t bytes[4];
  PutU32(bytes, count);
  Scramble(bytes, 4, 1);
  count = GetU32(bytes);
}

void CombineFileEntry::ToBytes(std::uint8_t* out) const {
  for (std::size_t i = 0; i < kCombineNameUnits; ++i) {
    out[2 * i] = static_cast<std::uint8_t>(name[i] & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
  }
  PutU32(out + 512, size);
  PutU32(out + 516, stored_size);
  PutU32(out + 520, static_cast<std::uint32_t>(offset));
  out[524] = flag;
  std::memcpy(out + 525, padding.data(), padding.size());
}

CombineFileEntry CombineFileEntry::FromBytes(const std::uint8_t* in) {
  CombineFileEntry entry;
  for (std::size_t i = 0; i < kCombineNameUnits; ++i)
    entry.name[i] = static_cast<char16_t>(in[2 * i] | in[2 * i + 1] << 8);
  entry.size = GetU32(in + 512);
  entry.stored_size = GetU32(in + 516);
  entry.offset = static_cast<std::int32_t>(GetU32(in + 520));
  entry.flag = in[524];
  std::memcpy(entry.padding.data(), in + 525, entry.padding.size());
  return entry;
}

void CombineFileEntry::Encode() {
  std::uint8_t bytes[kCombineEntryBytes];
  ToBytes(bytes);
  Scramble(bytes, sizeof bytes, 0);
  *this = FromBytes(bytes);
}

void CombineFileEntry::Decode() {
  std::uint8_t bytes[kCombineEntryBytes];
  ToBytes(bytes);
  Scramble(bytes, sizeof bytes, 1);
  *this = FromBytes(bytes);
}

std::string CombineFileEntry::Name() const {
  std::size_t n = 0;
  while (n < kCombineNameUnits && name[n] != 0) ++n;
  return Utf16ToUtf8(std::u16string_view(name.data(), n));
}

bool CombineFileEntry::SetName(const std::string& utf8) {
  const std::u16string units = Utf8ToUtf16(ToUpperAscii(utf8));
  if (units.size() > kCombineMaxNameUnits) return false;
  name.fill(0);
  std::copy(units.begin(), units.end(), name.begin());
  return true;
}

bool CombineFileEntry::NormaliseName() {
  bool terminated = false;
  for (char16_t unit : name) terminated = terminated || unit == 0;
  if (!terminated) return false;
  std::size_t n = 0;
  while (n < kCombineMaxNameUnits && name[n] != 0) ++n;
  for (std::size_t i = n; i < kCombineNameUnits; ++i) name[i] = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (name[i] >= u'a' && name[i] <= u'z') name[i] = static_cast<char16_t>(name[i] - u'a' + u'A');
  return true;
}

}  // namespace gx
