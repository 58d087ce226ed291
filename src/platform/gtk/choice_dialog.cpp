#include "platform/gtk/choice_dialog.h"

#include <gdk/gdkx.h>

#include <memory>
#include <utility>

#include "platform/prompt_placement.h"

namespace orvan::gtk {
namespace {

// The dialog's answer, kept by its response handler until the dialog goes.
struct ChoiceState {
  std::function<void(platform::Choice)> done;
  GtkWidget* check = nullptr;   // owned by the dialog
  GtkWidget* accept = nullptr;  // owned by the dialog
  bool armed = false;
  guint arming = 0;  // the timer that arms the dialog

  ChoiceState() = default;
  ChoiceState(const ChoiceState&) = delete;
  ChoiceState& operator=(const ChoiceState&) = delete;
  ~ChoiceState() {
    if (arming != 0) g_source_remove(arming);
  }

  void finish(platform::Choice choice) {
    if (auto call = std::exchange(done, {})) call(choice);
  }
};

void on_choice_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* state = static_cast<ChoiceState*>(data);
  // Whatever reaches the accepting button before it is armed (a click, its access key, an
  // accessibility action) is no answer.
  if (response == GTK_RESPONSE_ACCEPT && !state->armed) return;
  platform::Choice choice;
  choice.accepted = response == GTK_RESPONSE_ACCEPT;
  choice.checked =
      state->check && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(state->check)) != FALSE;
  state->finish(choice);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Also when the dialog goes without an answer (its parent destroyed with it).
void free_choice_state(gpointer data, GClosure*) {
  std::unique_ptr<ChoiceState> state(static_cast<ChoiceState*>(data));
  state->finish({});
}

void set_answers_sensitive(ChoiceState& state, bool sensitive) {
  gtk_widget_set_sensitive(state.accept, sensitive);
  if (state.check) gtk_widget_set_sensitive(state.check, sensitive);
}

gboolean arm(gpointer data) {
  auto* state = static_cast<ChoiceState*>(data);
  state->arming = 0;
  state->armed = true;
  set_answers_sensitive(*state, true);
  return G_SOURCE_REMOVE;
}

// Moves the mapped dialog where its accepting button is clear of the pointer, when it is not.
// A Wayland compositor places windows itself and tells no position: there the arming is what
// is left.
void keep_off_pointer(GtkWidget* dialog, const ChoiceState& state) {
  GdkWindow* window = gtk_widget_get_window(dialog);
  if (!window || !gtk_widget_get_mapped(dialog)) return;
  GdkDisplay* display = gdk_window_get_display(window);
  if (!GDK_IS_X11_DISPLAY(display)) return;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, window);
  if (!device || !monitor) return;
  platform::Point pointer;
  gdk_device_get_position(device, nullptr, &pointer.x, &pointer.y);
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  int client_x = 0;
  int client_y = 0;
  gdk_window_get_origin(window, &client_x, &client_y);
  int accept_x = 0;
  int accept_y = 0;
  if (!gtk_widget_translate_coordinates(state.accept, dialog, 0, 0, &accept_x, &accept_y)) return;
  GtkAllocation accept;
  gtk_widget_get_allocation(state.accept, &accept);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  const platform::QuestionLayout layout{
      frame.width,
      frame.height,
      {client_x - frame.x + accept_x, client_y - frame.y + accept_y, accept.width, accept.height}};
  g_log("orvan", G_LOG_LEVEL_DEBUG, "prompt %d,%d %dx%d accept %d,%d %dx%d pointer %d,%d", client_x,
        client_y, gtk_widget_get_allocated_width(dialog), gtk_widget_get_allocated_height(dialog),
        client_x + accept_x, client_y + accept_y, accept.width, accept.height, pointer.x,
        pointer.y);
  const platform::Point at = platform::clear_of_pointer({frame.x, frame.y}, layout, pointer,
                                                        {work.x, work.y, work.width, work.height});
  // With the default gravity a move places the frame's top-left corner.
  if (at != platform::Point{frame.x, frame.y}) gtk_window_move(GTK_WINDOW(dialog), at.x, at.y);
}

void start_arming(ChoiceState& state) {
  if (state.arming != 0) g_source_remove(state.arming);
  state.arming = g_timeout_add(kChoiceArmingMs, &arm, &state);
}

// The arming starts when the dialog is on the screen, not when it was asked for.
gboolean on_choice_mapped(GtkWidget* dialog, GdkEvent*, gpointer data) {
  auto* state = static_cast<ChoiceState*>(data);
  keep_off_pointer(dialog, *state);
  if (!state->armed && state->arming == 0) start_arming(*state);
  return FALSE;
}

// Keys typed on while it is not armed were meant for the page: it arms only once the typing
// has paused (the keys still do their work, Escape still refuses).
gboolean on_choice_key(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<ChoiceState*>(data);
  if (!state->armed && state->arming != 0) start_arming(*state);
  return FALSE;
}

// Where the window manager put it after all, until it is armed: later the user may move it
// anywhere.
gboolean on_choice_configured(GtkWidget* dialog, GdkEvent*, gpointer data) {
  auto* state = static_cast<ChoiceState*>(data);
  if (!state->armed) keep_off_pointer(dialog, *state);
  return FALSE;
}

}  // namespace

void show_choice_dialog(GtkWindow* parent, const platform::ChoiceDialog& d,
                        std::function<void(platform::Choice)> done) {
  if (!parent) {
    done({});
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", d.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), d.title.c_str());
  GtkWidget* decline =
      gtk_dialog_add_button(GTK_DIALOG(dialog), d.decline.c_str(), GTK_RESPONSE_REJECT);
  auto state = std::make_unique<ChoiceState>();
  state->done = std::move(done);
  state->accept = gtk_dialog_add_button(GTK_DIALOG(dialog), d.accept.c_str(), GTK_RESPONSE_ACCEPT);
  // Enter does not give a right away.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  if (!d.check.empty()) {
    state->check = gtk_check_button_new_with_mnemonic(d.check.c_str());
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(area), state->check, FALSE, FALSE, 0);
    gtk_widget_show(state->check);
  }
  // The refusal stays at hand: it never gives anything away.
  set_answers_sensitive(*state, false);
  ChoiceState* kept = state.release();
  g_signal_connect(dialog, "map-event", G_CALLBACK(on_choice_mapped), kept);
  g_signal_connect(dialog, "configure-event", G_CALLBACK(on_choice_configured), kept);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(on_choice_key), kept);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_choice_response), kept, free_choice_state,
                        GConnectFlags(0));
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  // The keyboard starts on the refusal: a key meant for the page (Space, Enter, Tab and Space)
  // must never tick the check box or reach the grant.
  gtk_widget_grab_focus(decline);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace orvan::gtk
