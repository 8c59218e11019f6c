// The outline of the skinned launcher window: every pixel of the background
// bitmap that is not exactly the key colour belongs to the window. The scan
// turns each row into one-pixel-high rectangles, one per run of non-key
// pixels, and hands them over in batches so that a toolkit can merge them
// into its region type without ever holding one unbounded rectangle list.
// No toolkit here: front ends wrap the batches in their own region type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace gx {

struct SkinRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const SkinRect&) const = default;
};

// A read-only view of 8-bit pixels: CHANNELS bytes per pixel (3 or 4) with
// red, green and blue in the first three, rows STRIDE bytes apart, top row
// first.
struct SkinPixels {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int channels = 3;
};

struct SkinColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// Pure green: the parts of the background that lie outside the window.
inline constexpr SkinColour kSkinKeyColour{0, 255, 0};
// Rectangles per batch; a batch is merged into the region as a whole.
inline constexpr std::size_t kSkinRegionBatch = 2000;

using SkinBatchSink = std::function<void(const std::vector<SkinRect>& batch)>;

// Scans PIXELS top row first, left to right, and calls SINK with batches of
// at most BATCH_SIZE rectangles (the last batch may be smaller; no call for
// an empty batch). Returns the number of rectangles produced. Only pixels
// of exactly KEY are cut away. A view without pixels produces nothing.
std::size_t ScanSkinRuns(const SkinPixels& pixels, const SkinBatchSink& sink,
                         std::size_t batch_size = kSkinRegionBatch,
                         SkinColour key = kSkinKeyColour);

}  // namespace gx
