#include "window/gtk/skin_shape.h"

#include <vector>

namespace gx {

cairo_region_t* BuildSkinShape(const SkinPixels& pixels, std::size_t batch_size) {
  cairo_region_t* result = cairo_region_create();
  std::vector<cairo_rectangle_int_t> rects;
  ScanSkinRuns(
      pixels,
      [&](const std::vector<SkinRect>& batch) {
        rects.clear();
        for (const SkinRect& r : batch) rects.push_back({r.x, r.y, r.width, r.height});
        cairo_region_t* part =
            cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
        cairo_region_union(result, part);
        cairo_region_destroy(part);
      },
      batch_size);
  return result;
}

SkinPixels PixbufPixels(const GdkPixbuf* pixbuf) {
  SkinPixels pixels;
  if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) return pixels;
  pixels.data = gdk_pixbuf_read_pixels(pixbuf);
  pixels.width = gdk_pixbuf_get_width(pixbuf);
  pixels.height = gdk_pixbuf_get_height(pixbuf);
  pixels.stride = gdk_pixbuf_get_rowstride(pixbuf);
  pixels.channels = gdk_pixbuf_get_n_channels(pixbuf);
  return pixels;
}

}  // namespace gx
