// A file created for writing (the CREATE_ALWAYS, no-sharing open): created
// when missing, emptied when present, and held with an advisory lock that
// every writer of the system takes, so two launchers never write one file.
#pragma once

#include <cstddef>
#include <string>

namespace gxp {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False when PATH cannot be created or another writer holds it.
  bool Create(const std::string& path);
  // Writes all bytes straight to the kernel (nothing is buffered here).
  bool Write(const void* data, std::size_t size);
  void Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace gxp
