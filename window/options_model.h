// The options dialog without its toolkit: the two choices the game client
// reads from ./OPTION.INI (full screen, muted sound) and the dialog's texts.
// A front end shows the check boxes, calls Load when the dialog opens and
// Save only when the player confirms with OK; any other way of closing
// saves nothing.
#pragma once

#include <string>

namespace gx {

class COptionModel {
 public:
  static constexpr const char* kCaption = "OPTION";
  static constexpr const char* kFullScreenText = "Full Screen";
  static constexpr const char* kMuteText = "Mute";
  static constexpr const char* kOkText = "確認";
  static constexpr const char* kDefaultPath = "./OPTION.INI";

  explicit COptionModel(std::string path = kDefaultPath) : path_(std::move(path)) {}

  // Reads FULLSCREEN (default 0) and VOLUMEOFF (default 1) from section
  // OPTION. Full Screen is checked for any value but 0; VOLUMEOFF holds
  // "sound on", so Mute is checked exactly when it is 0. A missing or
  // unreadable file gives the defaults.
  void Load();
  // Writes FULLSCREEN as 0/1 of the Full Screen box and VOLUMEOFF as the
  // negated Mute box (checked gives "0"). A failed write is ignored, as the
  // dialog closes either way; the result says whether both keys were written.
  bool Save() const;

  bool full_screen() const { return full_screen_; }
  bool mute() const { return mute_; }
  void set_full_screen(bool on) { full_screen_ = on; }
  void set_mute(bool on) { mute_ = on; }

 private:
  std::string path_;
  bool full_screen_ = false;
  bool mute_ = false;
};

}  // namespace gx
