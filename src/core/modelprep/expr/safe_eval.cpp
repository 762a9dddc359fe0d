/*
 * Evaluates a short arithmetic expression given as text and returns a finite double, refusing
 * every construct outside a small whitelist. safe_eval trims and measures the text, parses it into
 * a Tree, and hands the root to a Walker, which computes a Value recursively. Names and functions
 * come from the caller's Env first and then from DEFAULT_ENV. The limits on text length and
 * exponent size are applied before the work they bound, so those checks must stay ahead of parsing
 * and of the power operation.
 */
#include "core/modelprep/expr/safe_eval.hpp"

#include <cmath>
#include <exception>
#include <vector>

#include "core/modelprep/expr/arithmetic.hpp"
#include "core/modelprep/expr/ast.hpp"
#include "fem/text/excerpt.hpp"

namespace modelprep::expr {

namespace {

// Length of a UTF-8 sequence starting with byte `c` (1 for a stray byte).
std::size_t utf8_len(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// Code point at s[i] and its length; stray bytes read as themselves.
char32_t code_point(std::string_view s, std::size_t i, std::size_t& len) {
    const auto c = static_cast<unsigned char>(s[i]);
    len = utf8_len(c);
    // A sequence cut off by the end of the view is read as one byte, so the loop below never
    // indexes past s.
    if (len == 1 || i + len > s.size()) {
        len = 1;
        return c;
    }
    // The shift strips the length marker from the lead byte. For E3 80 80, len is 3 and the mask
    // 0x0F leaves 3; two rounds of six bits then give 0x3000, the ideographic space.
    char32_t cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim(std::string_view s) {
    std::size_t b = 0, len = 0;
    while (b < s.size() && is_space(code_point(s, b, len))) b += len;
    std::size_t e = s.size();
    // Works backwards, stepping over at most three continuation bytes to find where the last
    // character starts.
    while (e > b) {
        std::size_t k = e - 1;
        while (k > b && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && e - k < 4) --k;
        // The decoded sequence must end exactly at e; otherwise the tail is malformed and is kept
        // as it stands.
        if (!is_space(code_point(s, k, len)) || k + len != e) break;
        e = k;
    }
    return s.substr(b, e - b);
}

// Counts the bytes that are not continuation bytes, so a two-byte character such as C3 A9 adds
// one.
std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Keeps only a reference to the tree and a pointer to the caller's Env, so both must outlive the
// walk. A null caller means only the defaults are searched.
class Walker {
public:
    Walker(const Tree& t, const Env* caller) : t_(t), caller_(caller) {}

    Value eval(NodeId id) {
        const Node& n = t_[id];
        switch (n.kind) {
            case NodeKind::Constant: return constant(n);
            case NodeKind::Name: return name(n);
            case NodeKind::BinOp: return binop(id);
            case NodeKind::UnaryOp: return unary(n);
            case NodeKind::Call: return call(n);
            default: throw SafeExpressionError(std::string(kind_name(n.kind)) + " is not allowed in an expression");
        }
    }

private:
    // A caller entry hides a default of the same name, even when one is a number and the other a
    // function. The result points into the map that holds it, and is null if neither has the name.
    const Value* lookup(std::string_view name) const {
        if (caller_) {
            auto it = caller_->find(name);
            if (it != caller_->end()) return &it->second;
        }
        const Env& d = DEFAULT_ENV();
        auto it = d.find(name);
        return it == d.end() ? nullptr : &it->second;
    }

    Value constant(const Node& n) const {
        const auto k = static_cast<ConstKind>(n.op);
        // Integer literals live in the tree's ints table and the node carries only an index,
        // whereas a real is stored in the node itself.
        if (k == ConstKind::Int) return Value::integer(t_.ints[static_cast<std::size_t>(n.int_index)]);
        if (k == ConstKind::Float) return Value::real(n.real);
        throw SafeExpressionError(std::string("only numeric literals are allowed, got ") + kind_name(k));
    }

    Value name(const Node& n) const {
        const Value* v = lookup(n.name);
        if (!v) throw SafeExpressionError("unknown name '" + fem::text::excerpt(n.name) + "'");
        if (v->is_function())
            throw SafeExpressionError("'" + fem::text::excerpt(n.name) + "' is a function; call it as " + fem::text::excerpt(n.name) + "(...)");
        return *v;
    }

    // Relies on declaration order in BinOpKind: whatever is declared after Pow is rejected, so a
    // new enumerator's position decides whether it is permitted.
    static bool allowed(BinOpKind k) { return k <= BinOpKind::Pow; }

    // Compares magnitude, so a large negative exponent is refused too, while one exactly at the
    // limit passes. Integers are compared in GMP without conversion to double, which avoids
    // overflow for huge values.
    static bool exponent_too_large(const Value& v) {
        switch (v.kind()) {
            case Value::Kind::Int: return mpz_cmpabs_ui(v.as_int().get_mpz_t(), _MAX_EXPONENT) > 0;
            case Value::Kind::Real: return std::fabs(v.as_real()) > _MAX_EXPONENT;
            case Value::Kind::Complex: return std::abs(v.as_complex()) > _MAX_EXPONENT;
            default: throw TypeError(std::string("bad operand type for abs(): '") + v.type_name() + "'");
        }
    }

    // A left-leaning chain (a + b + c ...) is walked as a loop, so its length never
    // deepens the recursion; the order of checks and visits is the recursive one.
    Value binop(NodeId id) {
        // Holds the chain from the outermost operator inwards. For (a - b) + c it is [+, -], so
        // evaluation starts at a and the reverse loop applies - b, then + c. It is never empty,
        // because eval sends only BinOp nodes here.
        std::vector<NodeId> spine;
        for (NodeId k = id; t_[k].kind == NodeKind::BinOp; k = t_[k].left) {
            const auto op = static_cast<BinOpKind>(t_[k].op);
            // Runs on the way down, so a forbidden operator anywhere along the chain is reported
            // before any operand is evaluated.
            if (!allowed(op)) throw SafeExpressionError(std::string("operator ") + kind_name(op) + " is not allowed");
            spine.push_back(k);
        }
        Value acc = eval(t_[spine.back()].left);
        for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
            const Node& n = t_[*it];
            const auto op = static_cast<BinOpKind>(n.op);
            // Only right operands, and the leftmost one, go back through eval, so nesting on the
            // right still deepens the recursion.
            Value right = eval(n.right);
            // Must come before binary_op, since an integer power with a huge exponent could
            // exhaust time and memory.
            if (op == BinOpKind::Pow && exponent_too_large(right)) throw SafeExpressionError("exponent is too large");
            acc = binary_op(op, acc, right);
        }
        return acc;
    }

    Value unary(const Node& n) {
        const auto op = static_cast<UnaryKind>(n.op);
        if (op != UnaryKind::UAdd && op != UnaryKind::USub)
            throw SafeExpressionError(std::string("unary ") + kind_name(op) + " is not allowed");
        // The operand of a unary node sits in left.
        return unary_op(op, eval(n.left));
    }

    Value call(const Node& n) {
        // The callee is inspected as a node and not passed to eval, because name() throws for a
        // name bound to a function.
        const Node& callee = t_[n.left];
        if (callee.kind != NodeKind::Name) throw SafeExpressionError("only direct function calls are allowed");
        const Value* f = lookup(callee.name);
        if (!f || !f->is_function()) throw SafeExpressionError("unknown function '" + fem::text::excerpt(callee.name) + "'");
        // The callee and keyword checks both precede the argument loop, so a rejected call
        // evaluates none of its arguments.
        if (n.keywords) throw SafeExpressionError("keyword arguments are not allowed");
        std::vector<Value> args;
        args.reserve(n.items.size());
        for (NodeId a : n.items) args.push_back(eval(a));
        return f->as_function()(Args(args));
    }

    const Tree& t_;
    const Env* caller_;
};

}  // namespace

double safe_eval(std::string_view expr, const Env* env) {
    const std::string_view text = trim(expr);
    if (text.empty()) throw SafeExpressionError("expression is empty");
    // Measured after trimming and in code points, so neither outer whitespace nor multi-byte
    // characters use up extra allowance.
    if (code_points(text) > _MAX_EXPR_LEN) throw SafeExpressionError("expression is too long");
    if (env && env->empty()) env = nullptr;

    Tree tree;
    try {
        tree = parse_expression(text);
    } catch (const ParseError& e) {
        // Nesting keeps the ParseError reachable through std::rethrow_if_nested for callers that
        // need the cause.
        std::throw_with_nested(SafeExpressionError(std::string("invalid expression: ") + e.what()));
    } catch (const NestingTooDeep&) {
        throw SafeExpressionError("expression is nested too deeply");
    }

    // Exceptions thrown during the walk are not wrapped here; a TypeError from exponent_too_large,
    // for one, reaches the caller unchanged.
    const Value v = Walker(tree, env).eval(tree.root);
    double r = 0.0;
    if (v.is_int()) {
        r = int_to_double(v.as_int());  // OverflowError beyond the double range, on purpose
    } else if (v.is_real()) {
        r = v.as_real();
    } else {
        // The TypeError is thrown and caught on the spot because throw_with_nested captures the
        // exception currently being handled; without one there would be no cause to attach.
        try {
            throw TypeError(std::string("cannot convert ") + v.type_name() + " to a real number");
        } catch (const TypeError&) {
            std::throw_with_nested(SafeExpressionError("expression did not produce a number"));
        }
    }
    // Catches infinities and NaN that real arithmetic can yield without throwing, so a normal
    // return is always finite.
    if (!std::isfinite(r)) throw SafeExpressionError("expression produced a non-finite value");
    return r;
}

}  // namespace modelprep::expr
