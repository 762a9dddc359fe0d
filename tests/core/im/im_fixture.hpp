#pragma once
// Helpers of the induction-motor engine tests: a private working folder and resource folder,
// the debug switch for a scope, captured console output, and a small three-phase project.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "core/im/precompute.hpp"
#include "core/infra/json/json.hpp"
#include "core/materials/library.hpp"
#include "support/checkout_paths.hpp"

namespace im_test {

namespace fs = std::filesystem;

inline void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// VELDARO_DEBUG set to `value` (unset for nullopt) while it lives.
class DebugSwitch {
public:
    explicit DebugSwitch(std::optional<std::string> value) {
        if (const char* old = std::getenv("VELDARO_DEBUG")) saved_ = old;
        if (value)
            ::setenv("VELDARO_DEBUG", value->c_str(), 1);
        else
            ::unsetenv("VELDARO_DEBUG");
    }
    ~DebugSwitch() {
        if (saved_)
            ::setenv("VELDARO_DEBUG", saved_->c_str(), 1);
        else
            ::unsetenv("VELDARO_DEBUG");
    }

private:
    std::optional<std::string> saved_;
};

// NaN-aware equality of two JSON values.
inline bool same_json(const Json& a, const Json& b) {
    if (a.is_number_float() && b.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
            if (ia.key() != ib.key() || !same_json(ia.value(), ib.value())) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_json(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}
// The keys of a map, in order.
inline Json keys_of(const Json& rec) {
    Json k = Json::array();
    for (auto it = rec.begin(); it != rec.end(); ++it) k.push_back(it.key());
    return k;
}

// The message of what `fn` throws; "(no error)" when it returns.
inline std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Standard output of `fn`.
inline std::string console_of(const std::function<void()>& fn) {
    testing::internal::CaptureStdout();
    try {
        fn();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

// precompute_all with the debug switch off and its console swallowed.
inline Json quiet_precompute(Json& all_data) {
    Json rec;
    console_of([&] {
        DebugSwitch off(std::nullopt);
        rec = im::precompute_all(all_data);
    });
    return rec;
}

// An empty working folder (the current folder while it lives) with an empty resource folder
// inside it, so no library is found unless the test writes one.
class WorkFolder {
public:
    WorkFolder() {
        std::string tmpl = (fs::temp_directory_path() / "qvl-im-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        fs::create_directories(resources());
        materials::set_resource_folder(resources().string());
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~WorkFolder() {
        fs::current_path(old_);
        materials::set_resource_folder({});
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& dir() const { return dir_; }
    fs::path resources() const { return dir_ / "res"; }
    // The library the dialogs edit.
    void write_library(const std::string& bytes) const { write_file(resources() / "material_lib.json", bytes); }
    // The shipped library as that file.
    void ship_library() const {
        fs::copy_file(checkout::source_dir() / "resources" / "material_lib.json", resources() / "material_lib.json",
                      fs::copy_options::overwrite_existing);
    }

private:
    fs::path dir_;
    fs::path old_;
};

// A coil row of the table the winding page writes (cells as texts).
inline Json coil(const std::string& phase, int in, int out, int turns) {
    return Json{{"Coil No.", "1"}, {"in slot", std::to_string(in)}, {"Out slot", std::to_string(out)},
                {"Phase", phase}, {"Turns", std::to_string(turns)}};
}

// 36 slots, 4 poles, a single-layer winding of six coils per phase (full pitch: 9 slots).
inline Json full_pitch_36_table(int pitch = 9, int turns = 10) {
    Json t = Json::array();
    const char* names[3] = {"Phase A", "Phase B", "Phase C"};
    for (int ph = 0; ph < 3; ++ph)
        for (int base : {1, 19})
            for (int k = 0; k < 3; ++k) {
                const int in = base + 6 * ph + k;  // 120 electrical degrees = 6 slots
                t.push_back(coil(names[ph], in, (in + pitch - 1) % 36 + 1, turns));
            }
    return t;
}

// The seven required inputs and a coil table: the least a run accepts.
inline Json minimal_project() {
    return Json{{"NumPoles", "4"},          {"NumSlots", "36"},       {"NumSlots_r", "28"},
                {"Corelength", "100"},      {"StatorID", "100"},      {"Line_Voltage_V", "400"},
                {"Supply_Frequency_Hz", "50"}, {"WindingTable", full_pitch_36_table()}};
}

// minimal_project() with the end ring and diameters the material weights need: StatorOD 200,
// RotorOD 99 (a 0.5 mm gap), a 10 × 8 mm ring.
inline Json cage_project() {
    Json d = minimal_project();
    d["EndRingHeight"] = "10";
    d["EndRingThickness"] = "8";
    d["StatorOD"] = "200";
    d["RotorOD"] = "99";
    return d;
}

}  // namespace im_test
