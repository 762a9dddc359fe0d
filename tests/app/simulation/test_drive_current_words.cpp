// The drive's current field says what its number is: the peak of the phase current, which
// every study takes as the amplitude, not an RMS value.
#include "fixture.hpp"

namespace simtest {
namespace {

TEST_F(SimPageTest, TheDriveCurrentIsNamedThePeak) {
    show(pm_data());
    for (const char* method : {"MTPA", "0deg advanced angle"}) {
        SCOPED_TRACE(method);
        choose(pm().drive_method_combo, method);
        auto* current = qobject_cast<QLineEdit*>(field_of(pm().excitation_layout, "Current (A):"));
        ASSERT_NE(current, nullptr);
        EXPECT_TRUE(current->toolTip().contains("peak")) << current->toolTip().toStdString();
        EXPECT_TRUE(current->toolTip().contains(QString::fromUtf8("RMS value is this over \u221a2")));
    }
}

}  // namespace
}  // namespace simtest
