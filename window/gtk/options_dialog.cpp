#include "window/gtk/options_dialog.h"

#include "window/options_model.h"

namespace gx {

void RunOptionsDialog(GtkWindow* parent) {
  COptionModel model;
  model.Load();

  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), COptionModel::kCaption);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  if (parent != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    // A launcher window closed by the patch thread takes the dialog along.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  }
  // About the size of the 136 x 105 dialog-unit original.
  gtk_window_set_default_size(GTK_WINDOW(dialog), 204, 170);

  GtkWidget* box = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  gtk_box_set_spacing(GTK_BOX(box), 8);
  GtkWidget* full_screen = gtk_check_button_new_with_label(COptionModel::kFullScreenText);
  GtkWidget* mute = gtk_check_button_new_with_label(COptionModel::kMuteText);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(full_screen), model.full_screen());
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(mute), model.mute());
  gtk_box_pack_start(GTK_BOX(box), full_screen, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), mute, FALSE, FALSE, 0);
  gtk_dialog_add_button(GTK_DIALOG(dialog), COptionModel::kOkText, GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_widget_show_all(dialog);

  // Held across the run: the dialog may be destroyed with its parent while
  // it runs, and is destroyed here (again, harmlessly) afterwards.
  g_object_ref(dialog);
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    model.set_full_screen(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(full_screen)));
    model.set_mute(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mute)));
    model.Save();  // a failed write is ignored: the dialog closes either way
  }
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
}

}  // namespace gx
