#pragma once
// Runs model-preparation code against a scripted recording connection and hands back
// what it sent after the connection's own opening commands.
#include <functional>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"

namespace modelprep::testing {

struct Recorded {
    std::vector<std::string> commands;
    std::string error;  // what() of the exception that ended the run, "" when none
};

inline Recorded run_recorded(const std::function<void()>& body, const femm::ScopedRecording::Setup& setup = {}) {
    femm::ScopedRecording rec(setup);
    femm::openfemm(1, "/work");
    Recorded out;
    try {
        body();
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    auto all = rec.last()->commands();
    // openfemm's setcurrentdirectory is not the code's.
    out.commands.assign(all.begin() + 1, all.end());
    femm::closefemm();
    return out;
}

}  // namespace modelprep::testing
