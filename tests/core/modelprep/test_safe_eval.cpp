/*
 * Formulas go through `safe_eval` as text, and the tests check the value or the kind and wording
 * of the failure. `run` folds both into an `Outcome`, so that tables can list successes and
 * failures side by side. Beyond single formulas, the tests cover names supplied by the caller,
 * exact integers, nesting depth on a small stack, and equal results from several threads. A name
 * passed in an `Env` holds for that one call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <pthread.h>
#include <thread>

#include "core/infra/text_form.hpp"
#include "core/modelprep/expr/safe_eval.hpp"

using namespace modelprep::expr;

namespace {

// What a formula gives: its value, or the failure's kind and message.
struct Outcome {
    std::string kind;  // "ok", "safe", "zero", "overflow", "domain", "type"
    double value = 0.0;
    std::string message;
};

// A null `env` leaves only the default names. The value stays 0 on failure, so check `kind` before
// reading it. An exception outside these five kinds is not caught here and fails the calling test.
Outcome run(std::string_view text, const Env* env = nullptr) {
    try {
        return {"ok", safe_eval(text, env), ""};
    } catch (const SafeExpressionError& e) {
        // "safe" means the evaluator refused the formula; the kinds below are arithmetic or
        // argument failures that pass through under their own type.
        return {"safe", 0.0, e.what()};
    } catch (const DomainError& e) {
        return {"domain", 0.0, e.what()};
    } catch (const OverflowError& e) {
        return {"overflow", 0.0, e.what()};
    } catch (const ZeroDivisionError& e) {
        return {"zero", 0.0, e.what()};
    } catch (const TypeError& e) {
        return {"type", 0.0, e.what()};
    }
}

Env env_with(std::initializer_list<std::pair<const std::string, Value>> names) { return Env(names); }

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(SafeEval, RefusalMessages) {
    // Messages are compared whole, so rewording one in the evaluator breaks its row here. The rows
    // run without an `Env`, which is why `x` is unknown; in `t < 0.01` the comparison is refused
    // before the equally unknown `t` is looked up.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "expression is empty"},
        {" \t\n ", "expression is empty"},
        {"  " + std::string(2001, '1') + "  ", "expression is too long"},
        {"2pi", "invalid expression: invalid decimal literal"},
        {"2 pi", "invalid expression: invalid syntax at 'pi'"},
        {"1 +\n2", "invalid expression: unexpected line break outside parentheses"},
        {"007", "invalid expression: leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers"},
        {"(1 + 2", "invalid expression: '(' was never closed"},
        {"1 + 2)", "invalid expression: unmatched ')'"},
        {"True", "only numeric literals are allowed, got bool"},
        {"\"a\"", "only numeric literals are allowed, got str"},
        {"b'a'", "only numeric literals are allowed, got bytes"},
        {"None", "only numeric literals are allowed, got NoneType"},
        {"1j", "only numeric literals are allowed, got complex"},
        {"...", "only numeric literals are allowed, got ellipsis"},
        {"sin", "'sin' is a function; call it as sin(...)"},
        {"x", "unknown name 'x'"},
        {"sIn(0)", "unknown function 'sIn'"},
        {"foo(x=1)", "unknown function 'foo'"},
        {"sin(x=1)", "keyword arguments are not allowed"},
        {"sin(**k)", "keyword arguments are not allowed"},
        {"sin(1)(2)", "only direct function calls are allowed"},
        {"2(3)", "only direct function calls are allowed"},
        {"t < 0.01", "Compare is not allowed in an expression"},
        {"0 < t < 1", "Compare is not allowed in an expression"},
        {"a and b", "BoolOp is not allowed in an expression"},
        {"a.b", "Attribute is not allowed in an expression"},
        {"a[0]", "Subscript is not allowed in an expression"},
        {"(1, 2)", "Tuple is not allowed in an expression"},
        {"()", "Tuple is not allowed in an expression"},
        {"[1]", "List is not allowed in an expression"},
        {"sin(*x)", "Starred is not allowed in an expression"},
        {"x if y else z", "IfExp is not allowed in an expression"},
        {"not t", "unary Not is not allowed"},
        {"~t", "unary Invert is not allowed"},
        {"1 << 2", "operator LShift is not allowed"},
        {"a @ b", "operator MatMult is not allowed"},
        {"a | b", "operator BitOr is not allowed"},
        {"2 ** 1001", "exponent is too large"},
        {"2 ** -1001", "exponent is too large"},
        {"2 ** 1000.5", "exponent is too large"},
        {"(-8) ** (1/3)", "expression did not produce a number"},
        {"1e400", "expression produced a non-finite value"},
        {"1e308 * 10", "expression produced a non-finite value"},
        {"a.b + 1/0", "Attribute is not allowed in an expression"},  // the first failure wins
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.text);
        EXPECT_EQ(o.kind, "safe") << c.text;
        EXPECT_EQ(o.message, c.message) << c.text;
    }
    // The mirror image of the last row: operands are evaluated left to right, so the division
    // fails before the attribute is reached. Refusing attributes in a pass ahead of evaluation
    // would change this result.
    EXPECT_EQ(run("1/0 + a.b").kind, "zero");

    // 2000 characters after trimming pass; 2001 fail, blanks around or not.
    const std::string sum2000 = "1" + repeat("+1", 999) + "0";
    // The text is 1 + 2 * 999 + 1 = 2000 characters. The final "0" turns the last "+1" into "+10",
    // so the sum is 1 + 998 + 10 = 1009.
    ASSERT_EQ(sum2000.size(), 2000u);
    EXPECT_EQ(run(" \n" + sum2000 + "\t ").value, 1009.0);
    EXPECT_EQ(run(sum2000 + "0").message, "expression is too long");
    EXPECT_EQ(run("   " + sum2000 + "0   ").message, "expression is too long");
}

TEST(SafeEval, ParseAndConversionFailuresAreAttached) {
    try {
        safe_eval("2 pi");
        FAIL() << "no failure";
    } catch (const SafeExpressionError& e) {
        // The cause travels in a `std::nested_exception` base that `SafeExpressionError` itself
        // does not show, hence the cast at run time. The null check comes first because the next
        // step dereferences the pointer.
        auto* nested = dynamic_cast<const std::nested_exception*>(&e);
        ASSERT_NE(nested, nullptr);
        EXPECT_THROW(nested->rethrow_nested(), std::runtime_error);
    }
    try {
        // The power itself succeeds with a complex value; turning that into the final number is
        // what fails, so the attached cause is a `TypeError` rather than a parse error.
        safe_eval("(-1) ** 0.5");
        FAIL() << "no failure";
    } catch (const SafeExpressionError& e) {
        auto* nested = dynamic_cast<const std::nested_exception*>(&e);
        ASSERT_NE(nested, nullptr);
        EXPECT_THROW(nested->rethrow_nested(), TypeError);
    }
    // Kinds stay apart: a domain error is a value error but not a refusal.
    static_assert(std::is_base_of_v<std::invalid_argument, SafeExpressionError>);
    // Both kinds can be caught as `std::invalid_argument`, so code that must tell a refusal from a
    // domain error has to catch the derived types, as `run` does.
    static_assert(std::is_base_of_v<std::invalid_argument, DomainError>);
    static_assert(!std::is_base_of_v<SafeExpressionError, DomainError>);
    static_assert(std::is_base_of_v<std::overflow_error, OverflowError>);
}

TEST(SafeEval, NumbersAndPassThroughKinds) {
    const Env nan_x = env_with({{"x", Value::real(std::numeric_limits<double>::quiet_NaN())}});
    const Env at_1ms = env_with({{"time", Value::real(0.001)}});
    // Integers stay exact until they meet a real. Doubles near 2**54 are 4 apart, so 2**54 + 3
    // rounds up to 2**54 + 4 and leaves 4, while 2**54 + 2 is a tie that rounds to even and leaves
    // 0. Division rounds down and the remainder takes the divisor's sign: -7 // 2 is -4 and 7 % -3
    // is -2. A negative base with a fractional exponent gives a complex value through `**` but a
    // domain error through `pow`.
    const struct {
        std::string text;
        std::string kind;
        double value;
        // Points at one of the environments above, which must outlive the loop; null means the
        // defaults alone.
        const Env* env = nullptr;
    } cases[] = {
        {"-2 ** 2", "ok", -4.0},
        {"2 ** 3 ** 2", "ok", 512.0},
        {"2 ** -1", "ok", 0.5},
        {"--1", "ok", 1.0},
        {"+-+1", "ok", -1.0},
        {"7 // 2", "ok", 3.0},
        {"-7 // 2", "ok", -4.0},
        {"-7 % 3", "ok", 2.0},
        {"7 % -3", "ok", -2.0},
        {"-7.5 % 2", "ok", 0.5},
        {"-7.5 // 2", "ok", -4.0},
        {"2 ** 1000", "ok", 1.0715086071862673e+301},
        {"(2**54 + 3) / (2**54 + 1)", "ok", 1.0},
        {"2**54 + 3 + 0.0 - 2.0**54", "ok", 4.0},
        {"2**54 + 2 + 0.0 - 2.0**54", "ok", 0.0},
        {"max(2.0**53, 2**53 + 1) - 2**53", "ok", 1.0},
        {"abs((-8) ** (1/3))", "ok", 2.0},
        {"(1 +\n 2)", "ok", 3.0},
        {"1 + \\\n 2  # a comment", "ok", 3.0},
        {"(sin)(0)", "ok", 0.0},
        {"max(1, 2,)", "ok", 2.0},
        {"0x1F + 0o17 + 0b101 + 1_000", "ok", 1051.0},
        {".5 + 5. + 2.5E-1", "ok", 5.75},
        {"1e-400", "ok", 0.0},
        {"10*1.414*sin(2*pi*50*time)", "ok", 4.369500300461755, &at_1ms},
        {"1/0", "zero", 0},
        {"1//0", "zero", 0},
        {"1%0", "zero", 0},
        {"0**-1", "zero", 0},
        {"1/-0.0", "zero", 0},
        {"1.5 // 0.0", "zero", 0},
        {"log(8, 1)", "zero", 0},
        {"10**400", "overflow", 0},
        {"10.0**400", "overflow", 0},
        {"exp(710)", "overflow", 0},
        {"4 ** 600", "overflow", 0},
        {"2**1000 * 2**24", "overflow", 0},
        {"2**1000 * (2**24 - 1) + (2**1000 - 1) + 0.0", "overflow", 0},
        {"sqrt(-1)", "domain", 0},
        {"log(0)", "domain", 0},
        {"log(-1)", "domain", 0},
        {"asin(2)", "domain", 0},
        {"pow(-8, 1/3)", "domain", 0},
        {"sin(1e308 * 10)", "domain", 0},
        {"floor(x)", "domain", 0, &nan_x},
        {"min(1)", "type", 0},
        {"max()", "type", 0},
        {"sin((-8)**(1/3))", "type", 0},
        {"(-8)**(1/3) // 2", "type", 0},
        {"round(2.5, 1.0)", "type", 0},
        {"sin(1, 2)", "type", 0},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.text, c.env);
        EXPECT_EQ(o.kind, c.kind) << c.text << ": " << o.message;
        // In rows that expect a failure the 0 is only a filler. Successful values are compared bit
        // for bit in effect, without a tolerance, so the order of rounding steps matters.
        if (c.kind == "ok") {
            EXPECT_EQ(o.value, c.value) << c.text;
        }
    }
}

TEST(SafeEval, CallerNamesOverlayTheDefaults) {
    const Env e3 = env_with({{"e", Value::integer(3)}});
    EXPECT_EQ(safe_eval("e", e3), 3.0);
    // Names are case-sensitive: replacing `e` leaves `E` at Euler's number.
    EXPECT_EQ(safe_eval("E", e3), std::numbers::e);
    const Env sin2 = env_with({{"sin", Value::integer(2)}});
    // A caller's name hides the default completely. The call does not fall back to the built-in
    // sine once `sin` is a number.
    EXPECT_EQ(run("sin(1)", &sin2).message, "unknown function 'sin'");
    EXPECT_EQ(safe_eval("sin", sin2), 2.0);
    const Env null_f = env_with({{"f", Value()}});
    EXPECT_EQ(run("f(1)", &null_f).message, "unknown function 'f'");
    // An empty value is found by name but is no number. Returned as the result it is a refusal;
    // used in a sum, as in the next check, it is a type failure.
    EXPECT_EQ(run("f", &null_f).message, "expression did not produce a number");
    EXPECT_EQ(run("f + 1", &null_f).kind, "type");
    // A caller's own function is called like the defaults.
    const Env twice = env_with({{"twice", Value::function([](Args a) { return Value::real(2 * real_argument(a[0])); })}});
    EXPECT_EQ(safe_eval("twice(21)", twice), 42.0);
    // Each evaluation sees its own time.
    const Env t1 = env_with({{"t", Value::real(0.25)}}), t2 = env_with({{"t", Value::real(0.5)}});
    EXPECT_EQ(safe_eval("4*t", t1), 1.0);
    EXPECT_EQ(safe_eval("4*t", t2), 2.0);
    // Nothing remains of the earlier environments: without one, `t` is unknown again.
    EXPECT_EQ(run("4*t").message, "unknown name 't'");
}

namespace {
// Runs `f` on a thread with a 1 MiB stack.
template <class F>
void on_small_stack(F f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t th;
    // `pthread_create` passes a single pointer, so the callable is moved to the heap and the new
    // thread deletes it after the call.
    auto* heap = new F(std::move(f));
    // A failed assertion here returns from this helper only, not from the test that called it; the
    // caller's check on the number of results catches that.
    ASSERT_EQ(pthread_create(
                  &th, &attr,
                  [](void* p) -> void* {
                      auto* g = static_cast<F*>(p);
                      (*g)();
                      delete g;
                      return nullptr;
                  },
                  heap),
              0);
    // Waiting here is what lets callers pass a lambda that captures their locals by reference.
    pthread_join(th, nullptr);
    pthread_attr_destroy(&attr);
}
}  // namespace

TEST(SafeEval, DeepNestingIsRefusedAndChainsAreNot) {
    std::vector<std::pair<std::string, std::string>> got;
    on_small_stack([&] {
        // The first five must be refused and the last three accepted. All stay within the
        // 2000-character limit (999 + 1 + 999 = 1999 for the first), so it is depth and not length
        // that refuses them. The chain of 999 additions is long but must not count as nesting.
        const std::string cases[] = {
            repeat("(", 999) + "1" + repeat(")", 999),
            repeat("-", 1990) + "1",
            repeat("sin(", 150) + "0" + repeat(")", 150),
            repeat("2**", 150) + "1",
            repeat("not ", 150) + "1",
            repeat("(", 100) + "7" + repeat(")", 100),
            "1" + repeat("+1", 999),
            repeat("-", 100) + "1",
        };
        for (const auto& c : cases) {
            const Outcome o = run(c);
            got.emplace_back(o.kind, o.kind == "ok" ? infra::format_real(o.value) : o.message);
        }
    });
    // Fatal, because the checks below index `got` up to 7.
    ASSERT_EQ(got.size(), 8u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(got[k].first, "safe") << k;
        EXPECT_EQ(got[k].second, "expression is nested too deeply") << k;
    }
    EXPECT_EQ(got[5], (std::pair<std::string, std::string>{"ok", "7.0"}));
    EXPECT_EQ(got[6], (std::pair<std::string, std::string>{"ok", "1000.0"}));
    EXPECT_EQ(got[7], (std::pair<std::string, std::string>{"ok", "1.0"}));
}

TEST(SafeEval, HugePowersFailWithoutBeingBuilt) {
    // No single exponent exceeds 1000, so the exponent limit does not apply. The second power
    // would already need about a million bits and the third about a thousand million, so the size
    // has to be judged before multiplying out.
    EXPECT_EQ(run("((2**1000)**1000)**1000").kind, "overflow");
    EXPECT_EQ(run("(2**1000)**1000").kind, "overflow");
    EXPECT_EQ(run("(-3)**1000 * 5**999").kind, "overflow");
    // Within the bound integers stay exact.
    EXPECT_EQ(safe_eval("(2**1000 + 1) - 2**1000"), 1.0);
    // 2**1024 - 1 is still an exact integer but no double; log goes by its bit length.
    EXPECT_NEAR(safe_eval("log(2**1000 * (2**24 - 1) + (2**1000 - 1), 2)"), 1024.0, 1e-12);
}

TEST(SafeEval, ThreadsAgreeWithOneThread) {
    const std::vector<std::string> formulas = {"10*1.414*sin(2*pi*50*t)", "round(t*1000, 2) + floor(t)",
                                               "hypot(t, 3, 4) ** 2 / 7", "max(t, 0.5) - min(2**60, t)",
                                               "log(1 + t, 2) + sign(t - 0.5)", "(2**80 + 1) // 3 % 1000 + t"};
    auto run_all = [&](std::vector<double>& out) {
        for (int i = 0; i < 10000; ++i) {
            // `t` runs from 0 to 0.9999, which keeps `log(1 + t, 2)` in its domain. That matters
            // on the threads, where an escaping exception would end the whole program.
            const Env env = env_with({{"t", Value::real(i * 1e-4)}});
            out.push_back(safe_eval(formulas[static_cast<std::size_t>(i) % formulas.size()], env));
        }
    };
    std::vector<double> serial;
    run_all(serial);
    // Sized before the threads start and not resized afterwards, so the reference each thread
    // holds stays valid and each writes only to its own vector.
    std::vector<std::vector<double>> par(8);
    std::vector<std::thread> threads;
    for (auto& p : par) threads.emplace_back([&run_all, &p] { run_all(p); });
    for (auto& t : threads) t.join();
    // Exact equality of all 10000 values: a result disturbed by another thread shows even in the
    // last bit.
    for (const auto& p : par) EXPECT_EQ(p, serial);
}
