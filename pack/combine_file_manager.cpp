#include "pack/combine_file_manager.h"

#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "base/zrbl_log.h"
#include "platform/files.h"

namespace gx {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string TemporaryPathBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".inflate-%08x-%u", salt, counter++);
  return path + suffix;
}

struct Inflater {
  z_stream zs{};
  bool ready = false;
  Inflater() { ready = inflateInit(&zs) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&zs);
  }
};

// Inflates all of IN into OUT. True only for exactly one complete stream
// with nothing after it, inflating to at most CAPACITY bytes.
bool InflateStream(std::FILE* in, std::FILE* out, std::uint64_t capacity) {
  Inflater inflater;
  if (!inflater.ready) return false;
  z_stream& zs = inflater.zs;
  std::vector<unsigned char> input(kChunk), output(kChunk);
  bool ended = false;
  for (;;) {
    if (zs.avail_in == 0) {
      const std::size_t got = std::fread(input.data(), 1, input.size(), in);
      if (got == 0) {
        if (std::ferror(in)) return false;
        return ended;  // end of file: complete only if the stream ended
      }
      if (ended) return false;  // bytes after the end of the stream
      zs.next_in = input.data();
      zs.avail_in = static_cast<uInt>(got);
    }
    zs.next_out = output.data();
    zs.avail_out = static_cast<uInt>(output.size());
    const int status = inflate(&zs, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
    const std::size_t produced = output.size() - zs.avail_out;
    if (zs.total_out > capacity) return false;
    if (produced > 0 && std::fwrite(output.data(), 1, produced, out) != produced) return false;
    if (status == Z_STREAM_END) {
      ended = true;
      if (zs.avail_in != 0) return false;
    } else if (status == Z_BUF_ERROR && zs.avail_in != 0 && produced == 0) {
      return false;  // no progress possible
    }
  }
}

}  // namespace

bool CZRBLCombineFileManager::UnCompressToFile(const std::string& path) {
  FilePtr in(std::fopen(path.c_str(), "rb"));
  if (!in) return false;
  if (std::fseek(in.get(), 0, SEEK_END) != 0) return false;
  const long length = std::ftell(in.get());
  if (length < 0 || std::fseek(in.get(), 0, SEEK_SET) != 0) return false;
  if (length == 0) {
    in.reset();
    ZR_TRACE(1, "CZRBLCombineFileManager::UnCompressToFile", 10074, "filesize is 0 %s",
             path.c_str());
    return false;
  }
  // The growth rule of the format: at most 50 times the zlib bound of the
  // compressed length (plus the 26 spare bytes the buffers always had).
  const std::uint64_t capacity =
      static_cast<std::uint64_t>(compressBound(static_cast<uLong>(length) + 26)) * 50;

  const std::string temporary = TemporaryPathBeside(path);
  FilePtr out(std::fopen(temporary.c_str(), "wbx"));
  if (!out) return false;
  bool ok = InflateStream(in.get(), out.get(), capacity);
  in.reset();
  ok = std::fflush(out.get()) == 0 && ok;
  ok = std::fclose(out.release()) == 0 && ok;
  if (ok) ok = gxp::RenameReplace(temporary, path);
  if (!ok) gxp::DeleteFile(temporary);
  return ok;
}

std::string CZRBLCombineFileManager::GetCombineFileDirectory(std::int32_t pack_number) const {
  return "DAT/DAT" + std::to_string(pack_number / 500) + "/";
}

}  // namespace gx
