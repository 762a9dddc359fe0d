#include "fem/airgap/fft_plans.hpp"

#include <map>
#include <stdexcept>
#include <utility>

namespace fem::airgap {
namespace {

class PlanCache {
public:
    // The lock is made first, so that it is destroyed after the plans.
    PlanCache() { (void)fftw_planner_mutex(); }
    ~PlanCache() {
        std::lock_guard lock(fftw_planner_mutex());
        for (auto& entry : plans_) fftw_destroy_plan(entry.second);
    }
    PlanCache(const PlanCache&) = delete;
    PlanCache& operator=(const PlanCache&) = delete;

    // A plan may only run on arrays of the alignment it was made for: arrays that are
    // not at FFTW's own alignment (a block inside a larger buffer) get a plan of their own.
    fftw_plan get(std::size_t n, bool aligned) {
        std::lock_guard lock(fftw_planner_mutex());
        auto it = plans_.find({n, aligned});
        if (it != plans_.end()) return it->second;
        fftw_complex* a = fftw_alloc_complex(n);
        fftw_complex* b = fftw_alloc_complex(n);
        fftw_plan plan = nullptr;
        if (a != nullptr && b != nullptr)
            plan = fftw_plan_dft_1d(static_cast<int>(n), a, b, FFTW_FORWARD,
                                    FFTW_ESTIMATE | (aligned ? 0u : FFTW_UNALIGNED));
        fftw_free(a);
        fftw_free(b);
        if (plan == nullptr) throw std::runtime_error("the air-gap transform could not be planned");
        plans_.emplace(std::make_pair(n, aligned), plan);
        return plan;
    }

private:
    std::map<std::pair<std::size_t, bool>, fftw_plan> plans_;
};

PlanCache& plan_cache() {
    static PlanCache cache;
    return cache;
}

bool fftw_aligned(const fftw_complex* p) {
    return fftw_alignment_of(const_cast<double*>(reinterpret_cast<const double*>(p))) == 0;
}

}  // namespace

std::mutex& fftw_planner_mutex() {
    static std::mutex m;
    return m;
}

void forward_dft(const fftw_complex* x, fftw_complex* out, std::size_t n) {
    const fftw_plan plan = plan_cache().get(n, fftw_aligned(x) && fftw_aligned(out));
    fftw_execute_dft(plan, const_cast<fftw_complex*>(x), out);
}

}  // namespace fem::airgap
