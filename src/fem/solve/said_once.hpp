#pragma once
// Warnings about the drawing itself (its unlabelled regions) are said once in a process: a
// study solves the same drawing hundreds of times, in sessions of its own.
#include <string>

namespace fem::solve {

// True the first time `text` is asked about in this process (thread-safe).
bool first_saying(const std::string& text);
// Everything said so far is forgotten (for tests).
void forget_sayings();

}  // namespace fem::solve
