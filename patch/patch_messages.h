// The texts the patch run shows the player and the patch-server folder name,
// shared by the run's steps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace gx {

// Caption of every message box of the patch run.
inline constexpr const char* kPatchCaption = "確認";
inline constexpr const char* kDiskSpaceText = "ハードディスクの容量が不足しています。\n";
inline constexpr const char* kCodeDataFailedText =
    "Failed to download PATCH CODE Data from Update Server";
// Followed by the remote path of the file that could not be installed.
inline constexpr const char* kRerunText =
    "アップデートされたクライアントファイルを受けませんでした、再実行して下さい.\n";

// "PATCH/PATCH_%04d_%u/": the server folder of one patch version.
inline std::string PatchFolder(std::int32_t version, std::uint32_t time) {
  char folder[64];
  std::snprintf(folder, sizeof folder, "PATCH/PATCH_%04d_%u/", static_cast<int>(version),
                static_cast<unsigned>(time));
  return folder;
}

}  // namespace gx
