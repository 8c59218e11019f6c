#include "pack/zlib_buffer.h"

#include <zlib.h>

#include <climits>

namespace gx {

bool InflateZlib(const std::string& in, std::string* out, std::size_t limit) {
  if (in.size() > UINT_MAX) return false;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  std::string result;
  char buffer[1 << 16];
  int status = Z_OK;
  while (status == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    status = inflate(&zs, Z_NO_FLUSH);
    if (status == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated stream
    result.append(buffer, sizeof buffer - zs.avail_out);
    if (result.size() > limit) status = Z_MEM_ERROR;
  }
  const bool ok = status == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  if (ok) *out = std::move(result);
  return ok;
}

std::size_t LauncherInflateCapacity(std::size_t compressed_size) {
  return static_cast<std::size_t>(compressBound(static_cast<uLong>(compressed_size + 26))) * 50;
}

bool DeflateForLauncher(const std::string& data, std::string* out, int* level) {
  for (int l = 9; l >= 0; --l) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string buffer(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(buffer.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  l) != Z_OK)
      return false;
    buffer.resize(size);
    if (data.size() <= LauncherInflateCapacity(buffer.size()) || l == 0) {
      *out = std::move(buffer);
      if (level != nullptr) *level = l;
      return true;
    }
  }
  return false;
}

}  // namespace gx
