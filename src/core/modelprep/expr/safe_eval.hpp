#pragma once
#include <string_view>

#include "core/modelprep/expr/functions.hpp"
#include "core/modelprep/expr/value.hpp"

namespace modelprep::expr {

inline constexpr std::size_t _MAX_EXPR_LEN = 2000;  // code points of the trimmed text
inline constexpr int _MAX_EXPONENT = 1000;          // largest |right operand| of **

// Evaluates a user formula without executing it: the text is parsed by our own parser
// and the tree is walked over an allow-list (numbers, names, + - * / // % **, signs and
// calls of functions by name). Names come from `env` first, then DEFAULT_ENV().
// Returns a finite double. A refused formula throws SafeExpressionError; failures of the
// arithmetic or of a function keep their own kinds (ZeroDivisionError, DomainError,
// OverflowError, TypeError).
double safe_eval(std::string_view expr, const Env* env = nullptr);
inline double safe_eval(std::string_view expr, const Env& env) { return safe_eval(expr, &env); }

}  // namespace modelprep::expr
