// The table writers of CZRBLCrc. The layout is fixed: the files are
// compared byte for byte between runs, and a rerun on the same data writes
// the same bytes.
#include <cstdio>

#include "pack/zrbl_crc.h"
#include "platform/files.h"

namespace gx {
namespace {

constexpr const char* kHead = "\r\n\r\nCODE_TABLE = \r\n{\r\n";
constexpr const char* kTail = "}\r\n";

void TextLine(std::string* out, const std::string& text) {
  *out += "\t\t";
  *out += CZRBLCrc::LuaQuoted(text);
  *out += ",\r\n";
}

void NumberLine(std::string* out, std::uint32_t number) {
  char line[32];
  std::snprintf(line, sizeof line, "\t\t%u,\r\n", static_cast<unsigned>(number));
  *out += line;
}

}  // namespace

std::string CZRBLCrc::LuaQuoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      // Always three digits, so a digit that follows cannot join it.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string CZRBLCrc::CodeTableText(const ScrutinyMap& records) {
  std::string out = kHead;
  for (const auto& [key, record] : records) {
    out += "\t{\r\n";
    TextLine(&out, record.strFileName);
    NumberLine(&out, record.dwCRC);
    out += "\t},\r\n";
  }
  out += kTail;
  return out;
}

std::string CZRBLCrc::ScriptPackTableText(const CodeTableMap& records) {
  std::string out = kHead;
  for (const auto& [key, record] : records) {
    out += "\t{\r\n";
    TextLine(&out, record.strDirectory);
    TextLine(&out, record.strFileName);
    NumberLine(&out, record.dwCRC);
    out += "\t},\r\n";
  }
  out += kTail;
  return out;
}

bool CZRBLCrc::SaveCodeTable(const std::string& path, const ScrutinyMap& records) const {
  return gxp::WriteFileAtomically(path, CodeTableText(records));
}

bool CZRBLCrc::SaveScriptPackTable(const std::string& path, const CodeTableMap& records) const {
  return gxp::WriteFileAtomically(path, ScriptPackTableText(records));
}

}  // namespace gx
