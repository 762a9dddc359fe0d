/*
 * Finds the coefficients kh, kc and n of the core-loss model, either exactly from two measurements
 * at one flux density or by a GSL least-squares fit over many. In the fit, GSL calls residuals
 * with a trial vector, from_params turns it into coefficients and model gives the loss to compare
 * with each point. FitData travels through GSL's untyped params pointer and carries the points,
 * the option for n and the evaluation count. The checks before and during the search report their
 * failures as CoreLossError.
 */
#include "core/materials/core_loss.hpp"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/infra/gsl_errors.hpp"

namespace materials {

CoreLossCoefficients two_point_core_loss(double b, double p1, double f1, double p2, double f2, double n) {
    if (f1 == f2) throw CoreLossError("f₁ and f₂ must be different.");
    if (b <= 0.0 || f1 <= 0.0 || f2 <= 0.0) throw CoreLossError("B, f₁, and f₂ must be positive.");
    const double b2 = b * b;
    const double denom = (f2 - f1) * b2;
    const double bn = std::pow(b, n);
    // B = 1e-200 passes the checks above but squares to 0. A NaN flux density or frequency passes
    // them too, since its comparisons are false, and is caught here by isfinite.
    if (denom == 0.0 || bn == 0.0 || !std::isfinite(denom) || !std::isfinite(bn))
        throw CoreLossError("float division by zero");
    CoreLossCoefficients c;
    // Dividing the model by f gives P/f = kh·B^n + kc·f·B², so the difference of two such values
    // cancels kh. With B = 1, 1 W/kg at 50 Hz and 3 W/kg at 100 Hz: kc = (0.03 - 0.02) / 50 =
    // 0.0002 and kh = 0.02 - 0.01 = 0.01. Nothing holds the results above zero.
    c.kc = (p2 / f2 - p1 / f1) / denom;
    c.kh = (p1 / f1 - c.kc * f1 * b2) / bn;
    c.n = n;
    if (!std::isfinite(c.kh) || !std::isfinite(c.kc)) throw CoreLossError("The result is not a finite number.");
    return c;
}

namespace {

// The library searches without bounds; kh = a², kc = b² and n = 2 + sin c keep the model
// inside them for every parameter value it tries.
struct FitData {
    // Not owned; the vector must outlive the fit.
    const std::vector<CoreLossPoint>* points;
    bool fix_n;
    int budget;
    int evaluations = 0;
    // Set when the budget stopped the search, so that fit_core_loss can tell this from any other
    // GSL failure.
    bool exhausted = false;
};

CoreLossCoefficients from_params(const gsl_vector* x, bool fix_n) {
    CoreLossCoefficients c;
    const double a = gsl_vector_get(x, 0), b = gsl_vector_get(x, 1);
    c.kh = a * a;
    c.kc = b * b;
    c.n = fix_n ? kFixedSteinmetzExponent : 2.0 + std::sin(gsl_vector_get(x, 2));
    return c;
}

double model(const CoreLossCoefficients& c, const CoreLossPoint& p) {
    return c.kh * p.f * std::pow(p.b, c.n) + c.kc * p.f * p.f * p.b * p.b;
}

int residuals(const gsl_vector* x, void* params, gsl_vector* f) {
    auto* d = static_cast<FitData*>(params);
    // One evaluation is one pass over all the points. Returning an error status is the way to make
    // GSL stop from inside its callback.
    if (d->evaluations >= d->budget) {
        d->exhausted = true;
        return GSL_EMAXITER;
    }
    ++d->evaluations;
    const CoreLossCoefficients c = from_params(x, d->fix_n);
    for (std::size_t i = 0; i < d->points->size(); ++i) {
        const CoreLossPoint& p = (*d->points)[i];
        gsl_vector_set(f, i, model(c, p) - p.p);
    }
    return GSL_SUCCESS;
}

}  // namespace

CoreLossCoefficients fit_core_loss(const std::vector<CoreLossPoint>& points, bool fix_n, int max_evaluations) {
    if (points.size() < 3) throw CoreLossError("Need at least 3 data points for curve fitting.");
    for (const CoreLossPoint& p : points)
        if (!std::isfinite(p.f) || !std::isfinite(p.b) || !std::isfinite(p.p))
            throw CoreLossError("The loss data hold a value that is not a finite number.");

    const CoreLossCoefficients start{0.02, 1e-4, 1.6};
    // Refuses data the model cannot take before GSL sees them: a negative B, for instance, makes
    // pow(B, 1.6) a NaN.
    for (const CoreLossPoint& p : points)
        if (!std::isfinite(model(start, p)))
            throw CoreLossError("The model is not finite at the start values.");

    const std::size_t np = fix_n ? 2 : 3;
    const std::size_t nd = points.size();
    // GSL's default error handler aborts the process, while the code below relies on null results
    // and status codes.
    infra::gsl_errors_off();

    // GSL keeps pointers to `fdf` and, through it, to `data`, so both are declared before the
    // workspace and outlive it.
    FitData data{&points, fix_n, max_evaluations};
    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = residuals;
    fdf.df = nullptr;  // finite differences, which go through `residuals` and count
    fdf.fvv = nullptr;
    fdf.n = nd;
    fdf.p = np;
    fdf.params = &data;

    gsl_multifit_nlinear_parameters fdf_params = gsl_multifit_nlinear_default_parameters();
    fdf_params.trs = gsl_multifit_nlinear_trs_lm;
    // GSL needs at least as many points as parameters; the minimum of three points covers the fit
    // with n free.
    std::unique_ptr<gsl_multifit_nlinear_workspace, decltype(&gsl_multifit_nlinear_free)> w(
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &fdf_params, nd, np), gsl_multifit_nlinear_free);
    if (!w) throw CoreLossError("Could not allocate the curve fit.");
    std::unique_ptr<gsl_vector, decltype(&gsl_vector_free)> x0(gsl_vector_alloc(np), gsl_vector_free);
    gsl_vector_set(x0.get(), 0, std::sqrt(start.kh));
    gsl_vector_set(x0.get(), 1, std::sqrt(start.kc));
    // Inverts n = 2 + sin c: a start of n = 1.6 gives c = asin(-0.4), about -0.41.
    if (!fix_n) gsl_vector_set(x0.get(), 2, std::asin(start.n - 2.0));

    const std::string budget_text =
        "Curve fit did not converge within " + std::to_string(max_evaluations) + " model evaluations.";
    if (gsl_multifit_nlinear_init(x0.get(), &fdf, w.get()) != GSL_SUCCESS) {
        // The initialisation already evaluates the model, so a small budget can run out here and
        // has to be asked about first.
        if (data.exhausted) throw CoreLossError(budget_text);
        throw CoreLossError("The model is not finite at the start values.");
    }
    const double xtol = 1e-12, gtol = 1e-12, ftol = 0.0;
    // There is no limit on iterations; the evaluation budget in residuals is what ends a search
    // that does not converge.
    for (int iter = 0;; ++iter) {
        const int status = gsl_multifit_nlinear_iterate(w.get());
        // Asked before the status, which would otherwise report a spent budget as a general
        // failure.
        if (data.exhausted) throw CoreLossError(budget_text);
        // A rejected step only shrinks the trust region, as the library's own driver
        // treats it; only a first step that cannot be taken at all ends the search.
        if (status == GSL_ENOPROG && iter == 0)
            throw CoreLossError("Curve fit could not make progress from the start values.");
        if (status != GSL_SUCCESS && status != GSL_ENOPROG)
            throw CoreLossError(std::string("Curve fit failed: ") + gsl_strerror(status));
        int info = 0;
        if (gsl_multifit_nlinear_test(xtol, gtol, ftol, &info, w.get()) == GSL_SUCCESS) break;
    }
    // The vector belongs to the workspace, so the coefficients are copied out of it before `w` is
    // released.
    const gsl_vector* x = gsl_multifit_nlinear_position(w.get());
    CoreLossCoefficients c = from_params(x, fix_n);
    if (!std::isfinite(c.kh) || !std::isfinite(c.kc) || !std::isfinite(c.n))
        throw CoreLossError("Curve fit ended on a value that is not finite.");
    return c;
}

}  // namespace materials
