// The rule that keeps the skinned window reachable: it has no caption, so a
// window dragged above the top of the screen could never be grabbed again.
// Toolkit-free so it can be checked without a display.
#pragma once

namespace gx {

struct WindowPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// True when the window may take NEXT; false when it must stay at LAST, the
// last placement accepted. Refused: a jump to a top edge of -1 or 0 from a
// place far above the screen (what a restore from the minimised state looks
// like), and any placement whose bottom edge is at or above y = 50.
inline bool AcceptWindowPlacement(const WindowPlacement& last, const WindowPlacement& next) {
  if (last.y < -1 && (next.y == -1 || next.y == 0)) return false;
  if (next.height > 0 && next.y <= 50 - next.height) return false;
  return true;
}

}  // namespace gx
