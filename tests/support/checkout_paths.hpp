// The checkout's and the build's folders, for the tests and benchmarks. They come from one
// source generated per build folder (checkout_paths.cpp.in): given as compile definitions they
// would sit in every object's command line, and the compiler cache could not share those
// objects between checkouts in different folders.
#pragma once

#include <filesystem>

namespace checkout {

std::filesystem::path source_dir();
std::filesystem::path test_data_dir();
// The build's folder of executables, with the resources the program finds beside itself.
std::filesystem::path runtime_dir();
// An executable of this build (femrun, quorvel, qvl_shell_launcher).
std::filesystem::path program(const char* name);

}  // namespace checkout
