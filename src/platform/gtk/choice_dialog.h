// The question with two answers and a check box (platform::ChoiceDialog), made safe against a
// page that asks at the moment of a click: the accepting button and the check box take no
// input for a while after the question appears (and after each key typed in that while), the
// keyboard starts on the refusal, and the question is moved off the pointer where its
// accepting button would lie under it.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/dialogs.h"

namespace orvan::gtk {

// How long after it appears, or after the last key typed before that, the question's accepting
// button and check box take no input.
inline constexpr guint kChoiceArmingMs = 1000;

// Shows the dialog above `parent` (none: declined at once) and calls `done` once. With
// G_MESSAGES_DEBUG=orvan, each placement of the question is logged as "prompt X,Y WxH accept
// X,Y WxH pointer X,Y" (the window's and the button's screen rectangles).
void show_choice_dialog(GtkWindow* parent, const platform::ChoiceDialog& dialog,
                        std::function<void(platform::Choice)> done);

}  // namespace orvan::gtk
