// CZRBLCombineFileManager: the process-wide pack file services of the patch
// run: inflating a downloaded zlib file in place and naming the sub-folder
// of a numbered pack. Keeps no state; both services may run on any thread
// (the patch worker in practice), never twice at once on one path.
#pragma once

#include <cstdint>
#include <string>

#include "base/singleton.h"

namespace gx {

class CZRBLCombineFileManager : public CZRBLSingleton<CZRBLCombineFileManager> {
 public:
  // Replaces the zlib file at PATH by its inflated content. The input must
  // be exactly one complete zlib stream inflating to at most
  // compressBound(length + 26) * 50 bytes. The stream is inflated piece by
  // piece into a temporary file beside PATH, which is flushed and renamed
  // over PATH; memory use does not depend on the file's size. On any
  // failure PATH is untouched and no temporary file is left. An empty file
  // gives trace 10074 "filesize is 0 %s".
  bool UnCompressToFile(const std::string& path);

  // "DAT/DAT<n / 500>/": the folder numbered pack N belongs in.
  std::string GetCombineFileDirectory(std::int32_t pack_number) const;

 private:
  friend class CZRBLSingleton<CZRBLCombineFileManager>;
  CZRBLCombineFileManager() = default;
  ~CZRBLCombineFileManager() = default;
};

}  // namespace gx
