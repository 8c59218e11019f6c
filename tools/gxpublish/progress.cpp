#include "tools/gxpublish/progress.h"

#include "platform/clock.h"

namespace gxpublish {

std::string MiB(std::uint64_t bytes) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

void Progress::ClearLine() {
  if (line_open_) {
    std::fputs("\r\033[K", out_);
    line_open_ = false;
  }
}

void Progress::Update(const std::string& text) {
  if (out_ == nullptr || !terminal_) return;
  const std::uint32_t now = gxp::MonotonicMs();
  if (drawn_once_ && now - last_draw_ms_ < 200) return;
  drawn_once_ = true;
  last_draw_ms_ = now;
  std::fprintf(out_, "\r%s\033[K", text.c_str());
  std::fflush(out_);
  line_open_ = true;
}

void Progress::Done(const std::string& text) {
  if (out_ == nullptr) return;
  ClearLine();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
  drawn_once_ = false;
}

void Progress::Warning(const std::string& text) {
  if (out_ == nullptr) return;
  ClearLine();
  std::fprintf(out_, "gxpublish: warning: %s\n", text.c_str());
  std::fflush(out_);
}

}  // namespace gxpublish
