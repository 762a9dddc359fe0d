// The list of engine modules that contribute commands. A module defines one
// register_*_commands() function next to its handlers and adds a line here.
#include <mutex>

#include "fem/interp/command.hpp"

namespace fem::interp {

void register_session_commands();   // interp/session_commands.cpp
void register_drawing_commands();   // interp/drawing_commands.cpp
void register_property_commands();  // interp/property_commands.cpp
void register_solution_commands();  // post/commands.cpp
void register_gap_commands();       // airgap/gap_commands.cpp
void register_view_commands();      // view/view_commands.cpp (replaces the plain zoom commands)

void register_builtin_commands() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_session_commands();
        register_drawing_commands();
        register_property_commands();
        register_solution_commands();
        register_gap_commands();
        register_view_commands();
    });
}

}  // namespace fem::interp
