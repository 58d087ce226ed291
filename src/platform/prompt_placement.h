// Where a question to the user goes so that a click meant for the page does not answer it: a
// page can ask at the moment of a click (on mousedown) and have the click that follows land on
// whatever the question shows under the pointer.
#pragma once

#include "platform/window_placement.h"

namespace orvan::platform {

// How far the pointer stays from the accepting button, in the figures' unit.
inline constexpr int kPointerClearance = 16;

// Where the accepting button of a question lies: `accept` is its rectangle relative to the
// question's top-left corner.
struct QuestionLayout {
  int width = 0;
  int height = 0;
  Rect accept;
};

// Whether the accepting button, and kPointerClearance around it, covers `pointer` when the
// question's top-left corner is at `at`.
bool accept_under(Point at, const QuestionLayout& layout, Point pointer);

// The top-left corner for the question that would go at `preferred`: `preferred` itself when
// its accepting button is clear of the pointer there; else the nearest place, moved along one
// axis just past the pointer and kept within `area` (a larger question keeps its top-left
// corner in it), where the button is clear. A question that cannot be clear of the pointer
// within the area stays where it would go.
Point clear_of_pointer(Point preferred, const QuestionLayout& layout, Point pointer,
                       const Rect& area);

}  // namespace orvan::platform
