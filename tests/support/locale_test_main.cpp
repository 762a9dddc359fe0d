// main() of the test executables without Qt: the process takes its number format from
// the environment, as a Qt application does, so a number written or read through the
// C library's locale shows up in the run under a decimal-comma locale.
#include <gtest/gtest.h>

#include <clocale>

#include "test_env.hpp"

int main(int argc, char** argv) {
    qvl_apply_test_env();
    const QvlPrivateTmpdir tmpdir;
    std::setlocale(LC_NUMERIC, "");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
