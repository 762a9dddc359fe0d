/*
 * Checks the functions and constants a formula can use, by two routes. Whole formulas go through
 * safe_eval as text and are compared as doubles, or by the type of exception they raise. Where the
 * double would hide whether a result was an integer or a real, the helper takes the function out
 * of DEFAULT_ENV and calls it directly, so the returned Value still shows its kind. The last test
 * looks at the table itself: its size, its spellings and the identity of what it binds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/modelprep/expr/safe_eval.hpp"

using namespace modelprep::expr;

namespace {
// The exact value a formula evaluates to before the final conversion, by calling the
// function the default table binds.
Value call(const char* name, std::vector<Value> args) { return DEFAULT_ENV().at(name).as_function()(Args(args)); }
}  // namespace

// Rounding takes exact ties to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 25 to tens gives
// 20. 2.675 is no tie, since its nearest double lies just below it, hence 2.67.
TEST(ExprEnv, FunctionValues) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"LOG(E)", 1.0},
        {"log(8, 2)", 3.0},
        {"Log10(1000)", 3.0},
        {"log2(1024)", 10.0},
        {"round(2.5)", 2.0},
        {"round(3.5)", 4.0},
        {"round(-2.5)", -2.0},
        {"round(2.675, 2)", 2.67},
        {"round(-0.125, 2)", -0.12},
        {"round(1234.5, -2)", 1200.0},
        {"round(25, -1)", 20.0},
        {"round(35, -1)", 40.0},
        {"floor(2.7)", 2.0},
        {"ceil(-2.7)", -2.0},
        {"sign(-3.5)", -1.0},
        {"sign(0)", 0.0},
        {"sign(0.001)", 1.0},
        {"max(1, 2, 3)", 3.0},
        {"min(3, 1.0, 1)", 1.0},
        {"hypot()", 0.0},
        {"hypot(3, 4, 12)", 13.0},
        {"hypot(-3)", 3.0},
        {"pow(2, 1001)", 2.1430172143725346e301},
        {"exp(-1000)", 0.0},
        {"TAU", 2 * std::numbers::pi},
        {"Pi", std::numbers::pi},
        {"atan2(1, 0)", std::numbers::pi / 2},
        {"degrees(pi)", 180.0},
        {"RADIANS(180)", std::numbers::pi},
        {"abs(-7)", 7.0},
        {"fabs(-7)", 7.0},
    };
    // The comparison is exact, with no tolerance, so a change in the last bit of a result fails
    // here.
    for (const auto& c : cases) EXPECT_EQ(safe_eval(c.text), c.value) << c.text;

    // The kinds a result keeps before the final conversion.
    EXPECT_TRUE(call("floor", {Value::real(2.7)}).is_int());
    EXPECT_EQ(call("ceil", {Value::real(-2.7)}).as_int(), -2);
    EXPECT_TRUE(call("round", {Value::real(2.5)}).is_int());
    EXPECT_TRUE(call("round", {Value::real(2.675), Value::integer(2)}).is_real());
    // The kind follows the first argument once digits are given: a real stays real, an integer
    // stays an integer even when rounded to tens.
    EXPECT_TRUE(call("round", {Value::integer(25), Value::integer(-1)}).is_int());
    EXPECT_EQ(call("sign", {Value::real(-0.0)}).as_int(), 0);
    EXPECT_EQ(call("sign", {Value::real(NAN)}).as_int(), 0);
    EXPECT_TRUE(call("abs", {Value::integer(-3)}).is_int());
    EXPECT_TRUE(std::isnan(call("max", {Value::real(NAN), Value::integer(1)}).as_real()));  // NaN first stays
    // A comparison with NaN is false, so a later NaN never displaces the 1.
    EXPECT_EQ(call("max", {Value::integer(1), Value::real(NAN)}).as_int(), 1);
    EXPECT_EQ(call("max", {Value::integer(1), Value::real(1.0)}).kind(), Value::Kind::Int);  // ties keep the first
}

// log(8, 1) differs from log(8, 0): the logarithm of base 1 exists but is 0, and dividing by it
// fails.
TEST(ExprEnv, FunctionFailures) {
    const struct {
        const char* text;
        const char* kind;
    } cases[] = {
        {"log(0)", "domain"},        {"log(-1)", "domain"},   {"log(8, 0)", "domain"},    {"log(8, 1)", "zero"},
        {"sqrt(-1)", "domain"},      {"asin(2)", "domain"},   {"acos(-1.5)", "domain"},  {"pow(-8, 1/3)", "domain"},
        {"pow(0, -1)", "domain"},    {"pow(10, 400)", "overflow"}, {"exp(710)", "overflow"}, {"sinh(800)", "overflow"},
        {"cosh(-800)", "overflow"},  {"floor(1e308*10)", "overflow"}, {"round(1e308*10)", "overflow"},
        {"round(2.5, 1.0)", "type"}, {"min(1)", "type"},      {"max()", "type"},         {"sin(1, 2)", "type"},
        {"log(1, 2, 3)", "type"},    {"sign((-1)**0.5)", "type"}, {"abs(1, 2)", "type"},  {"atan2(1)", "type"},
        {"min((-1)**0.5, 1)", "type"},    {"degrees(1e308)", "safe"},  // non-finite, not a domain error
    };
    for (const auto& c : cases) {
        // Stays "ok" when nothing is thrown, which matches no expected kind, so a formula that
        // wrongly succeeds fails too.
        std::string got = "ok";
        try {
            safe_eval(c.text);
        } catch (const SafeExpressionError&) {
            got = "safe";
        } catch (const DomainError&) {
            got = "domain";
        } catch (const OverflowError&) {
            got = "overflow";
        } catch (const ZeroDivisionError&) {
            got = "zero";
        } catch (const TypeError&) {
            got = "type";
        }
        EXPECT_EQ(got, c.kind) << c.text;
    }
}

TEST(ExprEnv, TableHoldsEightyNineNamesInThreeCases) {
    const Env& env = DEFAULT_ENV();
    // 89 fits 29 names in three spellings plus e, whose capitalised and upper-case forms coincide:
    // 29 * 3 + 2.
    EXPECT_EQ(env.size(), 89u);
    for (const char* n : {"sin", "Sin", "SIN", "log10", "Log10", "LOG10", "pi", "Pi", "PI", "e", "E", "tau", "TAU"})
        EXPECT_TRUE(env.count(n)) << n;
    // Lookup is by exact spelling, so other mixtures of case are absent.
    for (const char* n : {"sIn", "pI", "fmod", "eE"}) EXPECT_FALSE(env.count(n)) << n;
    // One function object under the three names, and the exported one behind them.
    const auto* a = &env.at("sin").as_function();
    EXPECT_EQ(a, &env.at("SIN").as_function());
    // target() finds the callable only if it is stored as a plain function pointer of this
    // signature; binding a lambda instead would yield null.
    EXPECT_EQ(a->target<Value (*)(Args)>()[0], &fn::sin);
    EXPECT_EQ(&DEFAULT_ENV(), &env);
}
