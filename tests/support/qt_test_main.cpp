// main() of the UI test executables: one application object of the program's own kind
// (errors escaping a slot are reported, as in the program) for the whole run, created
// before and destroyed after every test.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/shell/application.hpp"

#include "test_env.hpp"

int main(int argc, char** argv) {
    qvl_apply_test_env();
    const QvlPrivateTmpdir tmpdir;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                   : qgetenv("QT_QPA_PLATFORM"));
    Application app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
