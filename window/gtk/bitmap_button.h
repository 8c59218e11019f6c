// A button drawn from bitmaps: one picture each for normal, pressed,
// focused and disabled, the widget sized to the normal picture. A click is
// a left press and release on the button while it is enabled.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace gx {

class BitmapButton {
 public:
  explicit BitmapButton(std::function<void()> on_click);
  BitmapButton(const BitmapButton&) = delete;
  BitmapButton& operator=(const BitmapButton&) = delete;

  // The widget; it belongs to its container once added.
  GtkWidget* widget() const { return area_; }

  // The pictures are owned by the skin and outlive the button. The widget
  // takes the size of NORMAL.
  void SetImages(GdkPixbuf* normal, GdkPixbuf* pressed, GdkPixbuf* focused, GdkPixbuf* disabled);
  void SetEnabled(bool enabled);
  bool enabled() const { return enabled_; }
  // What the button shows now: 0 normal, 1 pressed, 2 focused, 3 disabled.
  int shown_image() const;

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnRelease(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer self);

  GtkWidget* area_;
  std::function<void()> on_click_;
  GdkPixbuf* images_[4] = {nullptr, nullptr, nullptr, nullptr};
  bool enabled_ = true;
  bool pressed_ = false;  // left button went down on us and is still down
  bool inside_ = false;   // the pointer is over us
};

}  // namespace gx
