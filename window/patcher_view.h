// The small interface between the launcher's controller and a front end
// (the GTK window, the console, or a recording view in tests). All calls
// come from the front end's own thread.
#pragma once

#include <string>

namespace gx {

class PatcherView {
 public:
  virtual ~PatcherView() = default;

  virtual void SetText(int control, const std::string& text) = 0;
  virtual std::string GetText(int control) const = 0;
  virtual void ShowControl(int control, bool show) = 0;
  virtual void SetBarRange(int bar, int low, int high) = 0;
  virtual void SetBarPos(int bar, int pos) = 0;
  virtual int GetBarPos(int bar) const = 0;
  // The start button's four images (normal, pressed, focused, disabled)
  // and whether it can be pressed.
  virtual void SetStartButton(int normal, int pressed, int focused, int disabled, bool enabled) = 0;
  // Redraw now (the Windows build calls UpdateWindow / RedrawWindow).
  virtual void Repaint() = 0;
  // The window goes away (DestroyWindow, or the end of the modal loop).
  virtual void CloseWindow() = 0;
};

}  // namespace gx
