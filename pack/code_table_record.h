// One record of the client code table (CODE_TABLE / DELETE_CODE_TABLE in
// CLIENT_CODE.LUA) and one record of the client CRC list, with the maps the
// patch run keeps them in. Maps are ordered by UTF-16 code units so that
// written files list records in the same order as the Windows build.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/text.h"

namespace gx {

struct CodeTableRecord {
  std::string strDirectory;        // 1: folder with trailing "/", or empty
  std::string strFileName;         // 2: file name with extension
  std::uint32_t dwCRC = 0;         // 3: CRC-32 of the file
  std::int32_t nField4 = 0;        // 4: kept, not interpreted
  std::int64_t nFileSize = 0;      // 5: size in bytes
  std::int64_t nField6 = 0;        // 6: kept, not interpreted
  std::int32_t nPatchVersion = 0;  // 7: patch that delivers the file
  std::int32_t nField8 = 0;        // 8: kept, not interpreted
  bool bField9 = true;             // 9: kept, not interpreted
  std::uint32_t dwPatchTime = 0;   // 10: time stamp of that patch
  bool bScriptPack = false;        // 11: member of the combined script pack
  bool bField12 = false;           // 12: kept, not interpreted
  std::string strExtra;            // not read from Lua; copied with the record

  // Directory followed by name, relative to the installation.
  std::string LocalPath() const { return strDirectory + strFileName; }
};

// Name and CRC of one checked file (the client CRC list).
struct ClientCrcRecord {
  std::string strFileName;
  std::uint32_t dwCRC = 0;
};

// File name -> record (CODE_TABLE), or folder + name -> record (delete table).
using CodeTableMap = std::map<std::string, CodeTableRecord, Utf16Less>;
// Local path -> record (the file-check list).
using ScrutinyMap = std::map<std::string, ClientCrcRecord, Utf16Less>;

}  // namespace gx
