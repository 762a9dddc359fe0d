#pragma once
// Paths handed to the solver by the report images and the DXF export.
#include <string>

// The absolute form of `path` (a relative one taken against the current folder), with
// every backslash turned into "/".
std::string _femm_path(const std::string& path);
