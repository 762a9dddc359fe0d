// main() of the test executables without Qt: the process takes its number format from
// the environment, as a Qt application does, so a number written or read through the
// C library's locale shows up in the run under a decimal-comma locale.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_NUMERIC, "");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
