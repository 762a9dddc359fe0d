#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/shell/main_window.hpp"

TEST(MainWindow, OpensWithNewProjectTitleAndCloses) {
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quorvel - New Project"));
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
}
