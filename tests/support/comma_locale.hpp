#pragma once
// The C library's number format switched to a decimal-comma locale for one scope, so a
// test shows what a German desktop would store whatever locale the run was started in.
#include <clocale>
#include <string>

namespace test_support {

class CommaLocale {
public:
    CommaLocale() {
        const char* before = std::setlocale(LC_NUMERIC, nullptr);
        before_ = before ? before : "C";
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, before_.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // False when de_DE.UTF-8 is not generated (scripts/install-deps.sh generates it).
    bool active() const { return active_; }

private:
    std::string before_;
    bool active_ = false;
};

}  // namespace test_support
