#pragma once
// HOME at a fresh folder for one test, and the settings file looked for under it, so
// tests read and write a real settings file without touching the user's own.
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/infra/core_config.hpp"

class TempHome {
public:
    TempHome() {
        if (const char* h = std::getenv("HOME")) saved_ = h;
        ::setenv("HOME", dir_.path().toLocal8Bit().constData(), 1);
        core_config::detail::override_settings_path(core_config::detail::find_settings_path());
    }
    ~TempHome() {
        if (saved_) ::setenv("HOME", saved_->c_str(), 1);
        else ::unsetenv("HOME");
        core_config::detail::override_settings_path(std::nullopt);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    std::filesystem::path path() const { return dir_.path().toStdString(); }
    std::filesystem::path settings() const { return path() / ".quorvel_settings.json"; }
    void write_settings(const std::string& text) const { std::ofstream(settings(), std::ios::binary) << text; }
    std::string read_settings() const {
        std::ifstream in(settings(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    QTemporaryDir dir_;
    std::optional<std::string> saved_;
};
