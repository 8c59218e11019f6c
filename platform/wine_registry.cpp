// Pure text handling; no operating-system call lives here.
#include "platform/wine_registry.h"

#include <cstdint>

namespace gxp {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

void AppendUtf8(std::uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | cp >> 6);
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | cp >> 12);
    *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | cp >> 18);
    *out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads an escaped run of LINE from *POS up to the unescaped TERMINATOR and
// leaves *POS just after it. False when the terminator never comes.
// Escaped UTF-16 units are joined into characters (surrogate pairs
// combine; a lone surrogate becomes U+FFFD).
bool ReadEscaped(std::string_view line, std::size_t* pos, char terminator, std::string* out) {
  out->clear();
  std::uint32_t pending_lead = 0;
  auto flush_lead = [&] {
    if (pending_lead) AppendUtf8(0xFFFD, out);
    pending_lead = 0;
  };
  auto unit = [&](std::uint32_t u) {
    if (u >= 0xD800 && u <= 0xDBFF) {
      flush_lead();
      pending_lead = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      if (pending_lead) {
        AppendUtf8(0x10000 + ((pending_lead - 0xD800) << 10) + (u - 0xDC00), out);
        pending_lead = 0;
      } else {
        AppendUtf8(0xFFFD, out);
      }
    } else {
      flush_lead();
      AppendUtf8(u, out);
    }
  };
  std::size_t i = *pos;
  while (i < line.size()) {
    char c = line[i++];
    if (c == terminator) {
      flush_lead();
      *pos = i;
      return true;
    }
    if (c != '\\') {
      flush_lead();
      *out += c;  // plain bytes are already UTF-8
      continue;
    }
    if (i >= line.size()) return false;
    char e = line[i++];
    switch (e) {
      case 'n': unit('\n'); break;
      case 'r': unit('\r'); break;
      case 't': unit('\t'); break;
      case 'a': unit('\a'); break;
      case 'b': unit('\b'); break;
      case 'e': unit(0x1B); break;
      case 'f': unit('\f'); break;
      case 'v': unit('\v'); break;
      case 'x': {
        std::uint32_t u = 0;
        int digits = 0;
        while (digits < 4 && i < line.size() && HexDigit(line[i]) >= 0) {
          u = u * 16 + static_cast<std::uint32_t>(HexDigit(line[i++]));
          ++digits;
        }
        if (digits == 0) return false;
        unit(u);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          std::uint32_t u = static_cast<std::uint32_t>(e - '0');
          for (int k = 0; k < 2 && i < line.size() && line[i] >= '0' && line[i] <= '7'; ++k)
            u = u * 8 + static_cast<std::uint32_t>(line[i++] - '0');
          unit(u);
        } else {
          unit(static_cast<unsigned char>(e));  // \\ and \" and anything else literal
        }
    }
  }
  return false;
}

}  // namespace

bool ParseWineRegistryString(std::string_view text, std::string_view key,
                             std::string_view value_name, std::string* value) {
  bool in_key = false;
  std::size_t start = 0;
  std::string name, content;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line[0] == '[') {
      std::size_t pos = 1;
      in_key = ReadEscaped(line, &pos, ']', &name) && EqualNoCase(name, key);
      continue;
    }
    if (!in_key) continue;
    std::size_t pos;
    if (line[0] == '"') {
      pos = 1;
      if (!ReadEscaped(line, &pos, '"', &name)) continue;
    } else if (line[0] == '@') {
      pos = 1;
      name.clear();  // the key's default value
    } else {
      continue;
    }
    if (!EqualNoCase(name, value_name)) continue;
    if (pos >= line.size() || line[pos] != '=') continue;
    std::string_view rest = line.substr(pos + 1);
    std::size_t skip = 0;
    if (rest.substr(0, 7) == "str(2):") skip = 7;
    if (rest.size() <= skip || rest[skip] != '"') return false;  // not a string value
    std::size_t vpos = skip + 1;
    if (!ReadEscaped(rest, &vpos, '"', &content)) return false;
    *value = content;
    return true;
  }
  return false;
}

}  // namespace gxp
