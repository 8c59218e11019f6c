// What gxpublish tells the operator while it works. On a terminal one line
// is redrawn in place ("scanning N files, X MiB"); otherwise each phase
// ends with one plain line, so logs of scripted runs stay readable.
// Warnings always get a line of their own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace gxpublish {

class Progress {
 public:
  // OUT null: silent (tests). TERMINAL: redraw one line in place.
  Progress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  // A running figure of the current phase; drawn at most five times a
  // second and only on a terminal.
  void Update(const std::string& text);
  // The phase's final figure: replaces the running line on a terminal,
  // or is printed as a plain line.
  void Done(const std::string& text);
  void Warning(const std::string& text);

 private:
  void ClearLine();

  std::FILE* out_;
  bool terminal_;
  bool line_open_ = false;
  bool drawn_once_ = false;
  std::uint32_t last_draw_ms_ = 0;
};

// "12.3 MiB"
std::string MiB(std::uint64_t bytes);

}  // namespace gxpublish
