#pragma once
// A label that shows a line made partly of outside text (a status line, the solver strip):
// it wraps, and its text never widens the page or the window; what does not fit is cut at
// the label's edge.
class QLabel;

void keep_within_width(QLabel* label);
