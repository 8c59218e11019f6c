// A view that remembers what the controller asked of it, for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "window/patcher_view.h"

namespace gxtest {

class RecordingView : public gx::PatcherView {
 public:
  void SetText(int control, const std::string& text) override {
    texts[control] = text;
    ++text_writes[control];
  }
  std::string GetText(int control) const override {
    auto it = texts.find(control);
    return it == texts.end() ? std::string() : it->second;
  }
  void ShowControl(int control, bool show) override { visible[control] = show; }
  void SetBarRange(int bar, int low, int high) override { ranges[bar] = {low, high}; }
  void SetBarPos(int bar, int pos) override { bars[bar] = pos; }
  int GetBarPos(int bar) const override {
    auto it = bars.find(bar);
    return it == bars.end() ? 0 : it->second;
  }
  void SetStartButton(int normal, int pressed, int focused, int disabled, bool enabled) override {
    start_images = {normal, pressed, focused, disabled};
    start_enabled = enabled;
  }
  void Repaint() override { ++repaints; }
  void CloseWindow() override { closed = true; }

  bool Visible(int control) const {
    auto it = visible.find(control);
    return it == visible.end() || it->second;
  }

  std::map<int, std::string> texts;
  std::map<int, int> text_writes;
  std::map<int, bool> visible;
  std::map<int, std::pair<int, int>> ranges;
  std::map<int, int> bars;
  std::vector<int> start_images;
  bool start_enabled = false;
  int repaints = 0;
  bool closed = false;
};

}  // namespace gxtest
