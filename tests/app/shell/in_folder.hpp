#pragma once
// For a test that builds the real main window: the process's folder set to a test folder
// while alive, and the console kept quiet.
#include <filesystem>
#include <iostream>
#include <sstream>

class InFolder {
public:
    explicit InFolder(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InFolder() { std::filesystem::current_path(old_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path old_;
};

// Standard output goes to `sink_` while alive.
struct Quiet {
    Quiet() : saved_(std::cout.rdbuf(sink_.rdbuf())) {}
    ~Quiet() { std::cout.rdbuf(saved_); }
    std::ostringstream sink_;
    std::streambuf* saved_;
};
