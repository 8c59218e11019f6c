#include "patch/safe_path.h"

namespace gx {

bool IsSafeInstallPath(std::string_view path, bool allow_leading_slash) {
  if (allow_leading_slash && !path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty() || path.front() == '/') return false;
  for (char c : path) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\' || c == ':') return false;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace gx
