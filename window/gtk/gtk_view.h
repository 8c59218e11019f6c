// The skinned launcher window: an undecorated window shaped by the
// background bitmap, the controls of the launcher dialog at their fixed
// pixel places, and the news page. Texts and bars are drawn onto the
// background; buttons are bitmap buttons; the news page is a web view.
// Everything here runs on the window thread.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "window/gtk/bitmap_button.h"
#include "window/gtk/skin_images.h"
#include "window/gtk/window_position_rule.h"
#include "window/patcher_view.h"

namespace gx {

class GtkView : public PatcherView {
 public:
  // What the buttons and the window's end do; set before the window shows.
  struct Actions {
    std::function<void()> start;
    std::function<void()> setting;
    std::function<void()> full_check;
    std::function<void()> close;
    // The window is being destroyed (its children still exist).
    std::function<void()> destroyed;
  };

  // IMAGES must outlive the view. NEWS_URL empty shows the built-in page.
  GtkView(const SkinImages& images, const std::string& news_url);
  ~GtkView() override;
  GtkView(const GtkView&) = delete;
  GtkView& operator=(const GtkView&) = delete;

  void SetActions(Actions actions) { actions_ = std::move(actions); }
  GtkWindow* window() const { return GTK_WINDOW(window_); }
  // Shows the window and the controls that are not hidden.
  void Show();
  // Destroys the window now, if it still exists.
  void Destroy();

  // PatcherView
  void SetText(int control, const std::string& text) override;
  std::string GetText(int control) const override;
  void ShowControl(int control, bool show) override;
  void SetBarRange(int bar, int low, int high) override;
  void SetBarPos(int bar, int pos) override;
  int GetBarPos(int bar) const override;
  void SetStartButton(int normal, int pressed, int focused, int disabled, bool enabled) override;
  void Repaint() override;
  // The window goes away on the next turn of the event loop, not inside the
  // caller (a button handler or a notification), which may still use it.
  void CloseWindow() override;

 private:
  struct Text {
    GdkRectangle rect;
    std::string text;
    bool visible = true;
  };
  struct Bar {
    GdkRectangle rect;
    int low = 0;
    int high = 100;
    int pos = 0;
    bool visible = true;
  };

  void BuildWindow();
  void AddButton(int id, int x, int y, int normal, int pressed, std::function<void()>* action);
  void DrawBar(cairo_t* cr, int id, const Bar& bar) const;
  void DrawText(cairo_t* cr, const Text& text) const;
  void Invalidate(const GdkRectangle& rect);
  GtkWidget* Widget(int control) const;

  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static void OnDestroy(GtkWidget* widget, gpointer self);

  const SkinImages& images_;
  Actions actions_;
  std::function<void()> minimise_;  // the hidden minimise button
  GtkWidget* window_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  GtkWidget* news_ = nullptr;
  GtkWidget* hidden_button_ = nullptr;
  GtkWidget* manual_link_ = nullptr;
  std::map<int, std::unique_ptr<BitmapButton>> buttons_;
  std::map<int, Text> texts_;
  std::map<int, Bar> bars_;
  std::map<int, bool> hidden_;  // widgets hidden before the window shows
  PangoFontDescription* font_ = nullptr;
  // The background with the key colour made transparent, for displays
  // that composite windows; null elsewhere.
  GdkPixbuf* see_through_ = nullptr;
  std::string printed_status_;
  bool have_placement_ = false;
  WindowPlacement placement_;  // last accepted
  guint close_source_ = 0;
  bool shown_ = false;
};

}  // namespace gx
