// Feeds arbitrary texts to the formula evaluator: every outcome must be a value or one
// of the evaluator's failure kinds, never a crash, a hang or a sanitizer report.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/modelprep/expr/safe_eval.hpp"

using namespace modelprep::expr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
