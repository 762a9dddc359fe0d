#pragma once
#include <gmpxx.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace modelprep::expr {

// Syntax tree of one formula. The parser reads a wider language than the evaluator
// accepts, so that each refused construct can be named by its kind.
enum class NodeKind : std::uint8_t {
    Constant, Name, BinOp, UnaryOp, Call, Compare, BoolOp, IfExp, Attribute, Subscript,
    Tuple, List, Starred, Slice, JoinedStr
};

enum class BinOpKind : std::uint8_t {
    Add, Sub, Mult, Div, FloorDiv, Mod, Pow, LShift, RShift, BitOr, BitXor, BitAnd, MatMult
};
enum class UnaryKind : std::uint8_t { UAdd, USub, Not, Invert };
// Literal kinds; only Int and Float are numbers to the evaluator.
enum class ConstKind : std::uint8_t { Int, Float, Complex, Bool, Str, Bytes, None, Ellipsis };

const char* kind_name(NodeKind k);
const char* kind_name(BinOpKind k);
const char* kind_name(UnaryKind k);
const char* kind_name(ConstKind k);  // the literal value's kind: "int", "bool", "str", ...

using NodeId = std::int32_t;

struct Node {
    NodeKind kind{};
    std::uint8_t op = 0;  // BinOpKind, UnaryKind or ConstKind
    NodeId left = -1, right = -1;  // operands; a Call's callee in `left`
    std::vector<NodeId> items;     // call arguments, tuple and list elements
    std::uint32_t keywords = 0;    // keyword arguments of a call
    std::string name;              // Name
    double real = 0.0;             // Float literal
    std::int32_t int_index = -1;   // Int literal, into Tree::ints
};

// Nodes live in one arena, so neither building nor freeing a deep tree recurses.
struct Tree {
    std::vector<Node> nodes;
    std::vector<mpz_class> ints;
    NodeId root = -1;
    const Node& operator[](NodeId id) const { return nodes[static_cast<std::size_t>(id)]; }
};

// A text that is not one expression of the language; what() describes the fault.
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Nesting beyond this many levels of parentheses, signs, calls or powers is refused.
inline constexpr int kMaxNesting = 100;
struct NestingTooDeep {};

// Parses `text` (already trimmed). Throws ParseError, or NestingTooDeep.
Tree parse_expression(std::string_view text);

}  // namespace modelprep::expr
