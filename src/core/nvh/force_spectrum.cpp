/*
 * Turns air-gap flux samples, one row per time step and one column per angle, into a radial stress
 * field and its spectrum over time and space. Both entry points bring their input into two Grids
 * of equal size, cut and check them in drop_and_check, and pass them to spectrum, which builds the
 * whole record. Input faults are thrown as std::invalid_argument before the transform starts. The
 * FFTW planner lock is the one piece of state shared with other threads.
 */
#include "core/nvh/force_spectrum.hpp"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "core/nvh/airgap_sampling.hpp"
#include "core/nvh/dominant.hpp"
#include "core/nvh/nd_array.hpp"
#include "fem/airgap/fft_plans.hpp"

namespace nvh {

namespace {

struct Grid {
    std::size_t rows = 0, cols = 0;
    std::vector<double> v;  // row-major
};

// FFTW's planner is not thread-safe; executing a plan is. One lock with the engine's own
// plans, which other threads make.
std::mutex& planner_mutex() { return fem::airgap::fftw_planner_mutex(); }

// Memory from fftw_malloc must go back through fftw_free; the default delete would not match it.
struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};

// Each output of the transform sums over all samples, so a single NaN would spoil the entire
// spectrum.
void require_finite(const std::vector<double>& v, const char* what) {
    for (const double x : v)
        if (!std::isfinite(x)) throw std::invalid_argument(std::string(what) + " holds a value that is not finite");
}

// Takes a number or a text that reads as one; other types, booleans included, end in the "not a
// number" error.
double speed_of(const Json& RPM) {
    std::optional<double> x;
    if (RPM.is_number())
        x = RPM.get<double>();
    else if (RPM.is_string())
        x = num::parse_real(RPM.get_ref<const std::string&>());
    if (!x) throw std::invalid_argument("RPM " + infra::quoted_excerpt(RPM) + " is not a number");
    if (!std::isfinite(*x)) throw std::invalid_argument("RPM " + infra::quoted_excerpt(RPM) + " is not a finite number");
    return *x;
}

std::int64_t poles_of(const Json& NumPoles) {
    try {
        // Thrown only to reach the catch below, which gives each failure the same message with the
        // value quoted.
        if (NumPoles.is_boolean()) throw std::invalid_argument("a boolean");
        return modelprep::to_integer(NumPoles);
    } catch (const std::exception&) {
        throw std::invalid_argument("NumPoles " + infra::quoted_excerpt(NumPoles) + " is not a whole number");
    }
}

// |F[k][q]| of the unnormalised 2-D transform from its half spectrum H (q <= N/2 kept):
// for a real field F[k][q] = conj F[-k][-q].
struct HalfSpectrum {
    std::size_t M, N, cols;
    const fftw_complex* h;
    // Needs k < M and q < N. Columns past N/2 are not stored and are read from their mirror, which
    // has the same magnitude: with M = 8 and N = 16, (1, 15) is read at (7, 1). The modulo keeps
    // row 0 at 0 instead of M.
    double abs(std::size_t k, std::size_t q) const {
        if (q > N / 2) {
            k = (M - k) % M;
            q = N - q;
        }
        const fftw_complex& c = h[k * cols + q];
        return std::hypot(c[0], c[1]);
    }
};

// Leaves out the repeated last row and checks what is left; the speed and pole count
// are read only afterwards.
void drop_and_check(Grid& br, Grid& bt, bool drop_last) {
    // The data is row-major, so shrinking the vector removes exactly the last row. The minimum
    // applies after the cut: 5 rows with drop_last leave 4 and pass, 4 rows leave 3 and are
    // refused.
    if (drop_last && br.rows > 2) {
        --br.rows;
        --bt.rows;
        br.v.resize(br.rows * br.cols);
        bt.v.resize(bt.rows * bt.cols);
    }
    if (br.rows < 4 || br.cols < 16)
        throw std::invalid_argument("Not enough samples for NVH FFT (time=" + std::to_string(br.rows) +
                                    ", space=" + std::to_string(br.cols) + ")");
}

Json spectrum(const Grid& br, const Grid& bt, double rpm, std::int64_t poles_in) {
    const std::size_t M = br.rows, N = br.cols;
    const std::int64_t num_poles = std::max<std::int64_t>(2, poles_in);
    const double f_mech = rpm / 60.0;
    const double f_elec = (f_mech * static_cast<double>(num_poles)) / 2.0;
    // The M rows are taken to span one electrical period. At 1500 rpm with 8 poles, f_mech is 25
    // Hz, f_elec 100 Hz and the period 0.01 s, so 100 rows are 0.1 ms apart. At zero or negative
    // speed a period of 1 s keeps dt finite.
    const double T_total = f_elec > 0 ? 1.0 / f_elec : 1.0;
    const double dt = T_total / static_cast<double>(M);

    const std::size_t K = M / 2 + 1;
    const std::size_t R = std::min<std::size_t>(N / 2, MAX_SPATIAL_ORDER) + 1;
    // Thins only the stored map and its angles; the transform uses every column. The division
    // rounds down, so 512 columns give a step of 2 and 256 stored columns, more than
    // FORCE_MAP_STORE_COLS.
    const std::size_t step = std::max<std::size_t>(1, N / FORCE_MAP_STORE_COLS);
    const std::size_t half = N / 2 + 1;

    std::unique_ptr<double, FftwFree> P(static_cast<double*>(fftw_malloc(sizeof(double) * M * N)));
    std::unique_ptr<fftw_complex, FftwFree> H(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * M * half)));
    if (!P || !H) throw std::bad_alloc();
    double sum = 0.0;
    for (std::size_t i = 0; i < M * N; ++i) {
        // The radial Maxwell stress in Pa: Br = 1 T with Bt = 0 gives about 398,000. Bt enters
        // squared, so its direction of counting does not matter.
        const double p = (br.v[i] * br.v[i] - bt.v[i] * bt.v[i]) / (2.0 * MU0);
        P.get()[i] = p;
        sum += p;
    }
    {
        fftw_plan plan;
        {
            std::lock_guard lock(planner_mutex());
            // FFTW_ESTIMATE plans without writing to the arrays, so P can be filled beforehand.
            // This out-of-place real transform also keeps its input, which the force map below
            // reads from P again.
            plan = fftw_plan_dft_r2c_2d(static_cast<int>(M), static_cast<int>(N), P.get(), H.get(), FFTW_ESTIMATE);
        }
        if (!plan) throw std::runtime_error("the force transform could not be planned");
        fftw_execute(plan);
        // Destroying a plan needs the planner lock as well; only the execution runs without it.
        std::lock_guard lock(planner_mutex());
        fftw_destroy_plan(plan);
    }

    const HalfSpectrum A{M, N, half, H.get()};
    const double scale = 1.0 / (static_cast<double>(M) * static_cast<double>(N));
    std::vector<double> mag(K * R);
    for (std::size_t k = 0; k < K; ++k)
        for (std::size_t r = 0; r < R; ++r) {
            const std::size_t km = (M - k) % M, rn = (N - r) % N;
            // Folds positive and negative time and space indices into one entry, so a single
            // travelling wave of amplitude A, split by the transform into two bins of A/2, comes
            // out as A.
            const std::array<std::pair<std::size_t, std::size_t>, 4> pairs{{{k, r}, {k, rn}, {km, r}, {km, rn}}};
            double s = 0.0;
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                // Skips a bin already counted. At k = 0, r = 0 or the half-way index, mirrored
                // indices coincide; a constant stress p sits only in bin (0, 0) and would
                // otherwise be counted four times and give 4p.
                if (std::find(pairs.begin(), pairs.begin() + i, pairs[i]) != pairs.begin() + i) continue;
                s += A.abs(pairs[i].first, pairs[i].second) * scale;
            }
            mag[k * R + r] = s;
        }

    Json time_ms = Json::array(), theta_deg = Json::array(), force_map = Json::array();
    for (std::size_t m = 0; m < M; ++m) time_ms.push_back((1000.0 * static_cast<double>(m)) * dt);
    for (std::size_t n = 0; n < N; n += step) theta_deg.push_back((static_cast<double>(n) * 360.0) / static_cast<double>(N));
    for (std::size_t m = 0; m < M; ++m) {
        Json row = Json::array();
        for (std::size_t n = 0; n < N; n += step) row.push_back(P.get()[m * N + n] / 1000.0);
        force_map.push_back(std::move(row));
    }
    Json frequencies = Json::array(), mech_orders = Json::array(), spatial_orders = Json::array();
    for (std::size_t k = 0; k < K; ++k) {
        frequencies.push_back(static_cast<double>(k) * f_elec);
        mech_orders.push_back((static_cast<double>(k) * static_cast<double>(num_poles)) / 2.0);
    }
    for (std::size_t r = 0; r < R; ++r) spatial_orders.push_back(static_cast<std::int64_t>(r));

    Json record = Json::object();
    record["n_spatial"] = static_cast<std::int64_t>(N);
    record["n_time"] = static_cast<std::int64_t>(M);
    record["rpm"] = rpm;
    record["num_poles"] = num_poles;
    record["f_mech_Hz"] = f_mech;
    record["f_elec_Hz"] = f_elec;
    record["dt_s"] = dt;
    record["time_ms"] = std::move(time_ms);
    record["theta_deg"] = std::move(theta_deg);
    record["force_map_kPa"] = std::move(force_map);
    // Averages all samples, not just the columns kept in the force map.
    record["mean_radial_stress_Pa"] = sum / static_cast<double>(M * N);
    record["frequencies_Hz"] = std::move(frequencies);
    record["mech_orders"] = std::move(mech_orders);
    record["spatial_orders"] = std::move(spatial_orders);
    record["magnitude_Pa"] = nested_lists({K, R}, mag);
    record["dominant"] = rank_dominant(mag, K, R, f_elec, num_poles);
    return record;
}

Grid grid_of(const std::vector<std::vector<double>>& rows, const char* what) {
    Grid g;
    g.rows = rows.size();
    g.cols = rows.empty() ? 0 : rows.front().size();
    g.v.reserve(g.rows * g.cols);
    for (const auto& row : rows) {
        // The first row sets the width. No rows at all give a 0 by 0 grid, which
        // spectrum_from_rows refuses.
        if (row.size() != g.cols) throw std::invalid_argument(std::string(what) + " is not a grid: its rows differ in length");
        g.v.insert(g.v.end(), row.begin(), row.end());
    }
    require_finite(g.v, what);
    return g;
}

}  // namespace

Json compute_nvh_spectrum(const Json& Br_matrix, const Json& Bt_matrix, const Json& RPM, const Json& NumPoles,
                          bool drop_last) {
    NdArray br = to_nd_array(Br_matrix, "Br_matrix");
    NdArray bt = to_nd_array(Bt_matrix, "Bt_matrix");
    // Must come before the Grids are built, which read shape[0] and shape[1].
    if (br.shape.size() != 2 || br.shape != bt.shape)
        throw std::invalid_argument("Br/Bt shape mismatch: " + shape_text(br.shape) + " vs " + shape_text(bt.shape));
    require_finite(br.values, "Br_matrix");
    require_finite(bt.values, "Bt_matrix");
    Grid gr{br.shape[0], br.shape[1], std::move(br.values)};
    Grid gt{bt.shape[0], bt.shape[1], std::move(bt.values)};
    drop_and_check(gr, gt, drop_last);
    return spectrum(gr, gt, speed_of(RPM), poles_of(NumPoles));
}

Json spectrum_from_rows(const std::vector<std::vector<double>>& Br_matrix,
                        const std::vector<std::vector<double>>& Bt_matrix, double RPM, std::int64_t NumPoles,
                        bool drop_last) {
    Grid br = grid_of(Br_matrix, "Br_matrix");
    Grid bt = grid_of(Bt_matrix, "Bt_matrix");
    if (br.rows == 0 || br.rows != bt.rows || br.cols != bt.cols) {
        const auto shape = [](const Grid& g) {
            return g.rows == 0 ? std::vector<std::size_t>{0} : std::vector<std::size_t>{g.rows, g.cols};
        };
        throw std::invalid_argument("Br/Bt shape mismatch: " + shape_text(shape(br)) + " vs " + shape_text(shape(bt)));
    }
    drop_and_check(br, bt, drop_last);
    if (!std::isfinite(RPM)) throw std::invalid_argument("RPM " + infra::format_real(RPM) + " is not a finite number");
    return spectrum(br, bt, RPM, NumPoles);
}

}  // namespace nvh
