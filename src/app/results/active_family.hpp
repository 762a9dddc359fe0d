#pragma once
// The project's motor family as the Results and Graphs pages see it: page 1's family box
// when there is a main window, else the "motor_family" of the induction-motor results file
// in `results_dir`, else "PMSM" when the permanent-magnet file is there, else "".
// Never throws.
#include <string>

class MainWindow;

namespace results {

std::string _active_family(const MainWindow* window, const std::string& results_dir);

}  // namespace results
