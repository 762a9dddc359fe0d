#pragma once
#include "core/modelprep/expr/ast.hpp"
#include "core/modelprep/expr/value.hpp"

namespace modelprep::expr {

// The seven allowed infix operators and the two signs on evaluator values, with the
// number rules of the formula language: exact integers, doubles, complex results of
// powers, and distinct failure kinds for division by zero, overflow and wrong operands.
Value binary_op(BinOpKind op, const Value& a, const Value& b);
Value unary_op(UnaryKind op, const Value& a);

// Complex power as the language defines it (exact repeated products for small whole
// exponents). ZeroDivisionError for zero to a negative or complex power, OverflowError
// when a part becomes infinite.
std::complex<double> complex_pow(std::complex<double> a, std::complex<double> b);

}  // namespace modelprep::expr
