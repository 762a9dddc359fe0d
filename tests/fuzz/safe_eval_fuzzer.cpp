// Feeds arbitrary texts to the formula evaluator: every outcome must be a value or one
// of the evaluator's failure kinds, never a crash, a hang or a sanitizer report.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/modelprep/expr/safe_eval.hpp"
#include "large_seeds.hpp"

using namespace modelprep::expr;

// Formulas of the longest text the evaluator takes, and one past it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_seeds::write_if_asked([] {
        std::string sum = "10*sin(2*pi*50*t)";
        while (sum.size() + 16 <= _MAX_EXPR_LEN) sum += "+x*cos(t*" + std::to_string(sum.size() % 97) + ")";
        std::string nested = "1";
        while (nested.size() + 6 <= _MAX_EXPR_LEN) nested = "(" + nested + "+t)";
        return fuzz_seeds::Seeds{{"longest_sum", sum}, {"longest_nested", nested}, {"one_too_long", sum + std::string(_MAX_EXPR_LEN + 1 - sum.size(), ' ') + "+1"}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz_seeds::kMaxInput) return 0;
    static const Env env = {{"t", Value::real(0.0125)}, {"x", Value::integer(3)}, {"n", Value()}};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const double v = safe_eval(text, env);
        if (!std::isfinite(v)) std::abort();  // a result is always finite
    } catch (const SafeExpressionError&) {
    } catch (const DomainError&) {
    } catch (const OverflowError&) {
    } catch (const ZeroDivisionError&) {
    } catch (const TypeError&) {
    }
    return 0;
}
