#include "pack/zrbl_crc.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace gx {
namespace {

// Large reads keep the file side far below the CRC's own cost.
constexpr std::size_t kReadBlock = std::size_t{4} << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::uint32_t CZRBLCrc::Update(std::uint32_t crc, const void* data, std::size_t n) {
  return static_cast<std::uint32_t>(
      crc32_z(crc, static_cast<const Bytef*>(data), static_cast<z_size_t>(n)));
}

bool CZRBLCrc::GetFileCRC(const std::string& path, std::uint32_t* crc) const {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *crc = 0xFFFFFFFFu;
    return false;
  }
  // The stream's own buffer would only add a copy.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  std::unique_ptr<unsigned char[]> block(new unsigned char[kReadBlock]);
  std::uint32_t value = 0;
  for (;;) {
    const std::size_t got = std::fread(block.get(), 1, kReadBlock, file.get());
    value = Update(value, block.get(), got);
    if (got < kReadBlock) break;
  }
  if (std::ferror(file.get())) {
    *crc = 0xFFFFFFFFu;
    return false;
  }
  *crc = value;
  return true;
}

}  // namespace gx
