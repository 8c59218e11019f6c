#include "window/console/console_view.h"

#include "window/window_ids.h"

namespace gx {

ConsoleView::ConsoleView(std::FILE* out, bool interactive) : out_(out), interactive_(interactive) {}

void ConsoleView::SetText(int control, const std::string& text) {
  // Status sentences are news: print each new one on a line of its own
  // (the speed text instead lives in the progress line).
  if (control == kIdStatusLine && !text.empty() && text != GetText(control) &&
      text.find("MB/sec") == std::string::npos)
    PrintLine(text);
  texts_[control] = text;
}

std::string ConsoleView::GetText(int control) const {
  auto it = texts_.find(control);
  return it == texts_.end() ? std::string() : it->second;
}

void ConsoleView::ShowControl(int control, bool show) { hidden_[control] = !show; }

void ConsoleView::SetBarPos(int bar, int pos) { bars_[bar] = pos; }

int ConsoleView::GetBarPos(int bar) const {
  auto it = bars_.find(bar);
  return it == bars_.end() ? 0 : it->second;
}

void ConsoleView::SetStartButton(int, int, int, int, bool enabled) { start_enabled_ = enabled; }

bool ConsoleView::Visible(int control) const {
  auto it = hidden_.find(control);
  return it == hidden_.end() || !it->second;
}

std::string ConsoleView::Compose() const {
  if (!Visible(kIdFileBar) && !Visible(kIdOverallBar)) return {};
  const std::string name = GetText(kIdFileName);
  if (name.empty()) return {};
  char head[64];
  std::snprintf(head, sizeof head, "file %3d%%  total %3d%%  ", GetBarPos(kIdFileBar),
                GetBarPos(kIdOverallBar));
  std::string line = head + name;
  const std::string status = GetText(kIdStatusLine);
  if (Visible(kIdStatusLine) && !status.empty()) line += "  " + status;
  return line;
}

void ConsoleView::Render() {
  std::string line = Compose();
  if (line == shown_) return;
  if (interactive_) {
    std::fprintf(out_, "\r%s", line.c_str());
    // Blank out what is left of a longer previous line.
    if (shown_width_ > line.size())
      std::fprintf(out_, "%*s", static_cast<int>(shown_width_ - line.size()), "");
    std::fprintf(out_, "\r%s", line.c_str());
    shown_width_ = line.size();
  } else if (!line.empty()) {
    // Plain output: one line whenever the file or a whole ten per cent of
    // the total changes, not on every tick.
    const std::string name = GetText(kIdFileName);
    int decile = GetBarPos(kIdOverallBar) / 10;
    if (name != plain_name_ || decile != plain_decile_) {
      std::fprintf(out_, "%s\n", line.c_str());
      plain_name_ = name;
      plain_decile_ = decile;
    }
  }
  shown_ = line;
  std::fflush(out_);
}

void ConsoleView::ClearLine() {
  if (interactive_ && shown_width_ > 0) {
    std::fprintf(out_, "\r%*s\r", static_cast<int>(shown_width_), "");
    shown_width_ = 0;
    shown_.clear();
  }
}

void ConsoleView::PrintLine(const std::string& text) {
  ClearLine();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

}  // namespace gx
