/*
 * Wraps GSL's Brent solver so that callers pass an ordinary callable and get exceptions in place
 * of status codes.
 */
#include "core/im/root_find.hpp"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_roots.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/infra/gsl_errors.hpp"

namespace im {

namespace {
// GSL takes a plain function pointer, so the callable travels through `params` and is cast back
// here.
double call(double x, void* params) { return (*static_cast<const std::function<double(double)>*>(params))(x); }
}  // namespace

double brentq(const std::function<double(double)>& f, double a, double b, double xtol, int max_iter, double rtol) {
    // GSL's default error handler aborts the program; it has to be off before the first GSL call
    // for the status checks below to be reached.
    infra::gsl_errors_off();
    std::unique_ptr<gsl_root_fsolver, decltype(&gsl_root_fsolver_free)> solver(
        gsl_root_fsolver_alloc(gsl_root_fsolver_brent), &gsl_root_fsolver_free);
    if (!solver) throw std::runtime_error("Brent root finder: out of memory");
    gsl_function fn{&call, const_cast<std::function<double(double)>*>(&f)};
    const int set = gsl_root_fsolver_set(solver.get(), &fn, a, b);
    if (set == GSL_EINVAL) throw BracketError("f(a) and f(b) must have different signs");
    if (set != GSL_SUCCESS) throw std::runtime_error("Brent root finder: " + std::string(gsl_strerror(set)));
    for (int i = 0; i < max_iter; ++i) {
        if (gsl_root_fsolver_iterate(solver.get()) != GSL_SUCCESS)
            throw std::runtime_error("Brent root finder: the function is not finite in the bracket");
        const double lo = gsl_root_fsolver_x_lower(solver.get()), hi = gsl_root_fsolver_x_upper(solver.get());
        // The bracket's width is tested, not the size of f: with the defaults the search ends once
        // the bracket is narrower than 1e-6.
        if (gsl_root_test_interval(lo, hi, xtol, rtol) == GSL_SUCCESS) return gsl_root_fsolver_root(solver.get());
    }
    throw std::runtime_error("Brent root finder: no convergence in " + std::to_string(max_iter) + " iterations");
}

}  // namespace im
