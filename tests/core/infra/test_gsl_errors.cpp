#include <gtest/gtest.h>
#include <gsl/gsl_errno.h>

#include "core/infra/gsl_errors.hpp"
#include "core/materials/core_loss.hpp"

// GSL's handler is switched off for good: a fit that used to restore the aborting handler on
// its way out leaves it off, so a root search on another thread cannot abort the program.
TEST(GslErrors, HandlerStaysOffAfterAFit) {
    const std::vector<materials::CoreLossPoint> points = {{50, 1.0, 1.1}, {50, 1.5, 2.5}, {60, 1.0, 1.4}, {60, 1.5, 3.2}};
    materials::fit_core_loss(points, false, 200);
    gsl_error_handler_t* first = gsl_set_error_handler_off();
    gsl_error_handler_t* second = gsl_set_error_handler_off();
    EXPECT_EQ(first, second) << "the handler in place was already the silent one";
    infra::gsl_errors_off();
    EXPECT_EQ(gsl_set_error_handler_off(), second);
}
