#pragma once
// A test's working folder with the engine behind the solver connection: installs the
// engine as the endpoint factory, makes an empty folder of its own under the temp folder
// and makes it the process's current folder (a builder's openfemm() takes the current
// folder as the solver's). All of it is undone at the end, the thread's connection
// closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"

namespace test_support {

class EngineFolder {
public:
    explicit EngineFolder(const std::string& tag = "qvl") {
        previous_ = femm::set_endpoint_factory(&femm::make_engine_endpoint);
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = tag + "_" + (info ? std::string(info->test_suite_name()) + "_" + info->name() : "run");
        for (char& c : name)
            if (c == '/') c = '_';
        // The process id keeps suites run at once from other checkouts apart.
        dir_ = std::filesystem::path(testing::TempDir()) / (name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~EngineFolder() {
        if (femm::default_client().is_open()) femm::closefemm();
        std::filesystem::current_path(old_cwd_);
        femm::set_endpoint_factory(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    EngineFolder(const EngineFolder&) = delete;
    EngineFolder& operator=(const EngineFolder&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

private:
    femm::EndpointFactory previous_;
    std::filesystem::path dir_;
    std::filesystem::path old_cwd_;
};

// The bytes of a file ("" when it cannot be read).
inline std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test_support
