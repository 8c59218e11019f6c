// A file opened for reading at given offsets (pread), for copying regions
// of large files in blocks without loading them whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gxp {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::string& path);
  // Bytes read at OFFSET into BUFFER (fewer at the end of the file), or -1
  // on an error.
  long long ReadAt(std::uint64_t offset, void* buffer, std::size_t size);
  std::uint64_t Size() const;
  void Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace gxp
