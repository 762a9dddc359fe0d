#pragma once
// File names as the solver is handed them.
#include <string>

namespace femm {

// `path` with every backslash turned into "/", made absolute against the current folder
// and normalised lexically ("." and ".." parts and doubled separators gone, no trailing
// "/"). The disk is not looked at; the file need not exist.
std::string _femm_path(const std::string& path);

}  // namespace femm
