#pragma once
// The wizard's status and note lines in colours taken from the label's own palette, so
// that they read in the light and the dark theme alike.
class QLabel;

namespace cad {

enum class StatusLook {
    Plain,     // the palette's window text
    Emphasis,  // the same, bold
    Problem,   // bold, a red light or dark enough to read on the palette's window colour
};

void set_status_look(QLabel* label, StatusLook look);

}  // namespace cad
