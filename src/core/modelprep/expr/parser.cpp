// Hand-written lexer and recursive-descent parser for formulas. Nothing here executes
// anything: the result is a syntax tree that the evaluator walks over its allow-list.
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/modelprep/expr/ast.hpp"
#include "fem/text/excerpt.hpp"

namespace modelprep::expr {

const char* kind_name(NodeKind k) {
    // Indexed by the enumerator's value, so this list and the ones below must follow the order of
    // their enums in ast.hpp; a new enumerator needs its name at the same position.
    static const char* const names[] = {"Constant", "Name",      "BinOp", "UnaryOp", "Call",
                                        "Compare",  "BoolOp",    "IfExp", "Attribute", "Subscript",
                                        "Tuple",    "List",      "Starred", "Slice", "JoinedStr"};
    return names[static_cast<int>(k)];
}
const char* kind_name(BinOpKind k) {
    static const char* const names[] = {"Add",    "Sub",    "Mult",  "Div",    "FloorDiv", "Mod",    "Pow",
                                        "LShift", "RShift", "BitOr", "BitXor", "BitAnd",   "MatMult"};
    return names[static_cast<int>(k)];
}
const char* kind_name(UnaryKind k) {
    static const char* const names[] = {"UAdd", "USub", "Not", "Invert"};
    return names[static_cast<int>(k)];
}
const char* kind_name(ConstKind k) {
    static const char* const names[] = {"int", "float", "complex", "bool", "str", "bytes", "NoneType", "ellipsis"};
    return names[static_cast<int>(k)];
}

namespace {

// Op covers brackets and punctuation as well as operators, and keywords arrive as Name. A token
// list ends with End or Error.
enum class T : std::uint8_t { End, Newline, Int, Float, Imag, Name, Str, Op, Error };

// text points into the lexer's input, which must outlive the tokens. For a Float, msg also holds
// the cleaned digits, which read_real parses.
struct Tok {
    T t = T::End;
    std::string_view text;  // source text of the token
    std::string msg;        // Error: the fault; Int: cleaned digits
    int base = 10;          // Int
    bool bytes = false;     // Str
    bool fstring = false;   // Str
};

// Explicit ASCII ranges do not depend on the locale and accept negative char values, which the
// <cctype> functions do not.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
bool is_digit_of(char c, int base) {
    if (base == 16) return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (base == 8) return c >= '0' && c <= '7';
    if (base == 2) return c == '0' || c == '1';
    return is_digit(c);
}

std::string quoted(std::string_view s) { return "'" + fem::text::excerpt(s) + "'"; }

// Turns the text into tokens in one pass. A fault does not throw: it becomes a last Error token
// and stops the scan, and the parser raises it only on reaching it, so a syntax fault earlier in
// the text is reported first. Strings are only delimited, never decoded.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    std::vector<Tok> run() {
        while (true) {
            skip_blanks();
            if (failed_) break;
            if (i_ >= s_.size()) {
                if (!brackets_.empty()) {
                    // Names the innermost bracket still open.
                    error(std::string("'") + brackets_.back() + "' was never closed");
                } else {
                    push(T::End, i_, i_);
                }
                break;
            }
            const char c = s_[i_];
            if (c == '\n' || c == '\r') {
                const std::size_t b = i_;
                // A carriage return with its line feed counts as one break.
                i_ += (c == '\r' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') ? 2 : 1;
                // A break is dropped inside brackets, before the first token and after another
                // break. "(1\n+2)" therefore reads as one expression, while "1\n+2" keeps a
                // Newline that the parser refuses.
                if (brackets_.empty() && !out_.empty() && out_.back().t != T::Newline) push(T::Newline, b, i_);
            } else if (is_digit(c) || (c == '.' && i_ + 1 < s_.size() && is_digit(s_[i_ + 1]))) {
                // A dot starts a number only when a digit follows, so .5 is one token and the dot
                // in a.b is an operator.
                number();
            } else if (is_alpha(c)) {
                word();
            } else if (c == '"' || c == '\'') {
                string(i_, false, false);
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                error("invalid character in expression");
            } else {
                op();
            }
            if (failed_) break;
        }
        // The list is never empty, since each way out of the loop has pushed End or Error;
        // Parser::peek relies on this. The tokens are moved out, so a lexer runs once.
        return std::move(out_);
    }

private:
    void push(T t, std::size_t b, std::size_t e) {
        Tok k;
        k.t = t;
        k.text = s_.substr(b, e - b);
        out_.push_back(std::move(k));
    }
    void error(std::string msg) {
        Tok k;
        k.t = T::Error;
        k.msg = std::move(msg);
        out_.push_back(std::move(k));
        failed_ = true;
    }

    // Skips blanks, comments and backslash-joined lines. A comment stops in front of its line
    // break, so run still sees the break.
    void skip_blanks() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\f') {
                ++i_;
            } else if (c == '#') {
                while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') ++i_;
            } else if (c == '\\') {
                if (i_ + 1 < s_.size() && s_[i_ + 1] == '\n') {
                    // The two-character line end is tried before the lone carriage return;
                    // otherwise its line feed would be left behind as a break.
                    i_ += 2;
                } else if (i_ + 2 < s_.size() && s_[i_ + 1] == '\r' && s_[i_ + 2] == '\n') {
                    i_ += 3;
                } else if (i_ + 1 < s_.size() && s_[i_ + 1] == '\r') {
                    i_ += 2;
                } else {
                    error(i_ + 1 >= s_.size() ? "unexpected end of expression after line continuation"
                                              : "unexpected character after line continuation character");
                    return;
                }
            } else {
                return;
            }
        }
    }

    // Digits of `base`, a single underscore allowed between two of them. Appends the
    // digits to `out`; returns false on a misplaced underscore.
    bool digits(int base, std::string& out) {
        bool prev_digit = false;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (is_digit_of(c, base)) {
                out += c;
                prev_digit = true;
                ++i_;
            } else if (c == '_' && prev_digit && i_ + 1 < s_.size() && is_digit_of(s_[i_ + 1], base)) {
                // Clearing the flag demands a digit before the next underscore. "1_000" yields
                // 1000, while "1__0" stops at its first underscore and returns false.
                prev_digit = false;
                ++i_;
            } else {
                break;
            }
        }
        return !(i_ < s_.size() && s_[i_] == '_');
    }

    void number() {
        const std::size_t b = i_;
        // strchr also finds the terminating null of its list, so a null character in the text is
        // excluded by hand.
        if (s_[i_] == '0' && i_ + 1 < s_.size() && std::strchr("xXoObB", s_[i_ + 1]) && s_[i_ + 1] != '\0') {
            // Setting bit 0x20 lower-cases an ASCII letter, so 0X and 0x take the same path.
            const char p = static_cast<char>(s_[i_ + 1] | 0x20);
            const int base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
            const char* what = p == 'x' ? "invalid hexadecimal literal" : p == 'o' ? "invalid octal literal"
                                                                                     : "invalid binary literal";
            i_ += 2;
            // One underscore is allowed directly after the prefix, as in 0x_ff.
            if (i_ < s_.size() && s_[i_] == '_') ++i_;
            std::string ds;
            // A letter or digit left over spoils the literal: in 0b12 the scan stops at the 2, and
            // the whole is refused rather than split into two tokens.
            if (!digits(base, ds) || ds.empty() || (i_ < s_.size() && is_alnum(s_[i_]))) return error(what);
            Tok k;
            k.t = T::Int;
            k.text = s_.substr(b, i_ - b);
            k.msg = std::move(ds);
            k.base = base;
            out_.push_back(std::move(k));
            return;
        }
        std::string ds;  // digits without underscores, as from_chars reads them
        bool is_float = false;
        if (!digits(10, ds)) return error("invalid decimal literal");
        // Kept apart before a fraction or exponent is appended, for the leading-zero test further
        // down.
        const std::string int_part = ds;
        if (i_ < s_.size() && s_[i_] == '.') {
            is_float = true;
            ds += '.';
            ++i_;
            if (i_ < s_.size() && s_[i_] == '_') return error("invalid decimal literal");
            if (!digits(10, ds)) return error("invalid decimal literal");
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            std::size_t j = i_ + 1;
            if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
            // The exponent needs at least one digit, so "1e" and "1e+" are errors rather than a
            // number followed by a name.
            if (j >= s_.size() || !is_digit(s_[j])) return error("invalid decimal literal");
            is_float = true;
            ds += 'e';
            // A plus sign is dropped and a minus kept, so 1_0E+3 is stored as 10e3; the exponent
            // loop in read_real expects digits after an optional minus.
            if (s_[i_ + 1] == '-') ds += '-';
            i_ = j;
            if (!digits(10, ds)) return error("invalid decimal literal");
        }
        T t = is_float ? T::Float : T::Int;
        if (i_ < s_.size() && (s_[i_] == 'j' || s_[i_] == 'J')) {
            t = T::Imag;
            ++i_;
        }
        // A number running into a letter is refused, so 2x does not become 2 followed by x.
        if (i_ < s_.size() && is_alnum(s_[i_])) return error("invalid decimal literal");
        // Refuses 007 but accepts 0 and 00. Floats such as 007.5 are not affected, because t is no
        // longer Int.
        if (t == T::Int && int_part.size() > 1 && int_part[0] == '0' &&
            int_part.find_first_not_of('0') != std::string::npos)
            return error("leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers");
        Tok k;
        k.t = t;
        k.text = s_.substr(b, i_ - b);
        k.msg = std::move(ds);
        out_.push_back(std::move(k));
    }

    void word() {
        const std::size_t b = i_;
        while (i_ < s_.size() && is_alnum(s_[i_])) ++i_;
        const std::string_view w = s_.substr(b, i_ - b);
        // One or two letters directly before a quote may be a string prefix; a longer word is
        // always a name.
        if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'') && w.size() <= 2) {
            bool r = false, bb = false, u = false, f = false, ok = true;
            for (char c : w) {
                const char l = static_cast<char>(c | 0x20);
                // Binding the reference to ok marks a letter that is no prefix. A letter seen
                // twice fails on the same test, so rb passes while bb and x do not, and the word
                // then becomes a Name.
                bool& flag = l == 'r' ? r : l == 'b' ? bb : l == 'u' ? u : l == 'f' ? f : ok;
                if (&flag == &ok || flag) {
                    ok = false;
                    break;
                }
                flag = true;
            }
            // u stands alone, and b does not combine with f. The token starts at b, so its text
            // includes the prefix.
            if (ok && !(u && (r || bb || f)) && !(bb && f)) return string(b, bb, f);
        }
        if (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) >= 0x80) return error("invalid character in expression");
        push(T::Name, b, i_);
    }

    // Entered with i_ on the opening quote, while b may lie earlier at a prefix.
    void string(std::size_t b, bool bytes, bool fstring) {
        const char q = s_[i_];
        // An empty string has two quotes but no third, so it opens as a single-quoted literal and
        // closes at once.
        const bool triple = i_ + 2 < s_.size() && s_[i_ + 1] == q && s_[i_ + 2] == q;
        i_ += triple ? 3 : 1;
        while (true) {
            if (i_ >= s_.size())
                return error(triple ? "unterminated triple-quoted string literal" : "unterminated string literal");
            const char c = s_[i_];
            if (c == '\\') {
                // Whatever follows a backslash is skipped, so an escaped quote does not close the
                // string, with or without the r prefix. The step may pass the end of the text; the
                // size test at the top of the loop then reports it as unterminated.
                i_ += 2;
                continue;
            }
            if (!triple && (c == '\n' || c == '\r')) return error("unterminated string literal");
            if (c == q && (!triple || (i_ + 2 < s_.size() && s_[i_ + 1] == q && s_[i_ + 2] == q))) {
                i_ += triple ? 3 : 1;
                break;
            }
            ++i_;
        }
        Tok k;
        k.t = T::Str;
        k.text = s_.substr(b, i_ - b);
        k.bytes = bytes;
        k.fstring = fstring;
        out_.push_back(std::move(k));
    }

    void op() {
        static const char* const three[] = {"...", "**=", "//=", "<<=", ">>="};
        static const char* const two[] = {"**", "//", "<<", ">>", "<=", ">=", "==", "!=", "->", ":=",
                                          "+=", "-=", "*=", "/=", "%=", "@=", "&=", "|=", "^="};
        const std::size_t b = i_;
        // Longer operators are tried first, or **= would split into ** and =. Assignment forms are
        // read whole although the grammar has no use for them, so an error message can quote += as
        // one token.
        for (const char* o : three)
            if (s_.compare(i_, 3, o) == 0) {
                i_ += 3;
                return push(T::Op, b, i_);
            }
        for (const char* o : two)
            if (s_.compare(i_, 2, o) == 0) {
                i_ += 2;
                return push(T::Op, b, i_);
            }
        const char c = s_[i_];
        if (!std::strchr("+-*/%@&|^~<>()[]{},:.;=", c) || c == '\0') {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return error("invalid non-printable character in expression");
            return error(std::string("invalid character '") + c + "' in expression");
        }
        // Tracks open brackets for two purposes: run ignores line breaks while any is open, and a
        // closing bracket must match the innermost one.
        if (c == '(' || c == '[' || c == '{') brackets_.push_back(c);
        if (c == ')' || c == ']' || c == '}') {
            const char open = c == ')' ? '(' : c == ']' ? '[' : '{';
            if (brackets_.empty()) return error(std::string("unmatched '") + c + "'");
            if (brackets_.back() != open)
                return error(std::string("closing parenthesis '") + c + "' does not match opening parenthesis '" +
                             brackets_.back() + "'");
            brackets_.pop_back();
        }
        ++i_;
        push(T::Op, b, i_);
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::vector<char> brackets_;
    std::vector<Tok> out_;
    bool failed_ = false;
};

// These words can never be names. The test is case-sensitive, so true is an ordinary name while
// True is a constant.
bool reserved(std::string_view w) {
    static const char* const words[] = {"True", "False", "None", "and", "or", "not", "if", "else", "in", "is", "lambda"};
    for (const char* k : words)
        if (w == k) return true;
    return false;
}

// Binding strength of the infix levels, loosest first; `not` is a prefix between `and`
// and the comparisons.
enum Prec : int { kOr = 1, kAnd, kNot, kCmp, kBitOr, kBitXor, kBitAnd, kShift, kSum, kTerm };

// Recursive descent with precedence climbing. Every nesting level (parentheses, a call's
// arguments, a subscript, a list, a sign, `not`, a power's exponent, an `else` branch)
// passes through a handful of small frames only, and chains of one level stay loops, so
// the stack needed is bounded by kMaxNesting times a few frames.
class Parser {
public:
    explicit Parser(std::vector<Tok> toks) : toks_(std::move(toks)) {}

    Tree run() {
        // A comma after the first element makes the whole text a tuple; a lone starred element is
        // refused by single. Trailing line breaks are tolerated, anything else left over is an
        // error.
        NodeId first = element();
        tree_.root = op(",") ? tuple_rest(first, nullptr) : single(first);
        while (peek().t == T::Newline) ++i_;
        if (peek().t != T::End) fail();
        return std::move(tree_);
    }

private:
    // One more level of nesting for the life of the guard.
    struct Level {
        // Must be held in a named variable, since a temporary would close the level at once.
        // Throwing here skips the destructor, but the exception also ends the parse, so depth_ is
        // not used again.
        explicit Level(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxNesting) throw NestingTooDeep{};
        }
        ~Level() { --p_.depth_; }
        Parser& p_;
    };

    const Tok& peek(std::size_t k = 0) const {
        // Clamped to the last token, so looking ahead at or past the end keeps returning End or
        // Error.
        const std::size_t j = std::min(i_ + k, toks_.size() - 1);
        return toks_[j];
    }
    bool op(std::string_view o, std::size_t k = 0) const { return peek(k).t == T::Op && peek(k).text == o; }
    bool kw(std::string_view w, std::size_t k = 0) const { return peek(k).t == T::Name && peek(k).text == w; }
    bool name_token(std::size_t k = 0) const { return peek(k).t == T::Name && !reserved(peek(k).text); }

    // Out of line, and with a plain text, so callers on the recursion path stay small.
    [[noreturn]] [[gnu::noinline]] void fail(const char* why = nullptr) const {
        const Tok& t = peek();
        // A fault found by the lexer takes precedence over the caller's text.
        if (t.t == T::Error) throw ParseError(t.msg);
        if (why) throw ParseError(why);
        if (t.t == T::End) throw ParseError("unexpected end of expression");
        if (t.t == T::Newline) throw ParseError("unexpected line break outside parentheses");
        throw ParseError("invalid syntax at " + quoted(t.text));
    }
    void expect(const char* o) {
        if (!op(o)) fail();
        ++i_;
    }

    // Returns an index, which stays valid while the arena grows; a reference to a node would not
    // survive the next push_back. Operands are added before the node that links to them.
    NodeId add(Node n) {
        tree_.nodes.push_back(std::move(n));
        return static_cast<NodeId>(tree_.nodes.size() - 1);
    }
    // Builds the node in its own frame, so that a Node with its string and vector does not enlarge
    // the recursive callers.
    [[gnu::noinline]] NodeId make(NodeKind k, NodeId left = -1, NodeId right = -1, std::uint8_t o = 0) {
        Node n;
        n.kind = k;
        n.left = left;
        n.right = right;
        n.op = o;
        return add(std::move(n));
    }
    [[gnu::noinline]] NodeId make_list(NodeKind k, std::vector<NodeId>&& items, NodeId left = -1,
                                       std::uint32_t keywords = 0) {
        Node n;
        n.kind = k;
        n.left = left;
        n.items = std::move(items);
        n.keywords = keywords;
        return add(std::move(n));
    }

    // An element of a comma list: an expression, or a starred one.
    NodeId element() {
        if (!op("*")) return expression();
        ++i_;
        Level l(*this);
        // The operand stops before comparisons, not, and, or and if, which therefore need
        // parentheses after a star in a comma list.
        return make(NodeKind::Starred, binary(kBitOr));
    }
    NodeId single(NodeId e) const {
        // A star has meaning only inside a list; (*a) is refused here, while (*a,) goes through
        // tuple_rest.
        if (tree_[e].kind == NodeKind::Starred) fail("cannot use starred expression here");
        return e;
    }
    // The rest of a comma list after its first element; `closer` ends it (null: the end
    // of the text).
    [[gnu::noinline]] NodeId tuple_rest(NodeId first, const char* closer) {
        std::vector<NodeId> items{first};
        while (op(",")) {
            ++i_;
            // A trailing comma ends the list, so "1," is a tuple of one element.
            if (closer ? op(closer) : (peek().t == T::End || peek().t == T::Newline)) break;
            items.push_back(element());
        }
        return make_list(NodeKind::Tuple, std::move(items));
    }

    NodeId expression() {
        if (kw("lambda")) fail("lambda expressions are not supported");
        NodeId body = binary(kOr);
        // The part before the if is parsed first and becomes an operand of the conditional only
        // when the keyword follows.
        if (!kw("if")) return body;
        return conditional(body);
    }
    [[gnu::noinline]] NodeId conditional(NodeId body) {
        ++i_;
        // The condition is read by binary, so a nested conditional needs parentheses there. The
        // else branch is read by expression, so a if b else c if d else e groups to the right, one
        // level deeper for each else.
        NodeId cond = binary(kOr);
        if (!kw("else")) fail("expected 'else' after 'if' expression");
        ++i_;
        Level l(*this);
        NodeId orelse = expression();
        return make_list(NodeKind::IfExp, {body, cond, orelse});
    }

    // Consumes the operator when it finds one and does not report which, so a Compare node records
    // its operands only. Call it only where a comparison may be taken.
    bool comparison_op() {
        static const char* const ops[] = {"<", ">", "==", ">=", "<=", "!="};
        for (const char* o : ops)
            if (op(o)) {
                ++i_;
                return true;
            }
        if (kw("in")) {
            ++i_;
            return true;
        }
        // Two tokens are checked before either is consumed, because not alone does not continue an
        // expression.
        if (kw("not") && kw("in", 1)) {
            i_ += 2;
            return true;
        }
        if (kw("is")) {
            ++i_;
            if (kw("not")) ++i_;
            return true;
        }
        return false;
    }

    // Only looks: the caller steps over the operator. kind and prec are set only when the result
    // is true. ** is absent from the table because power handles it below the signs.
    bool infix(int min_prec, BinOpKind& kind, int& prec) const {
        struct Entry {
            const char* text;
            BinOpKind kind;
            int prec;
        };
        static const Entry table[] = {
            {"|", BinOpKind::BitOr, kBitOr},     {"^", BinOpKind::BitXor, kBitXor},  {"&", BinOpKind::BitAnd, kBitAnd},
            {"<<", BinOpKind::LShift, kShift},   {">>", BinOpKind::RShift, kShift},  {"+", BinOpKind::Add, kSum},
            {"-", BinOpKind::Sub, kSum},         {"*", BinOpKind::Mult, kTerm},      {"/", BinOpKind::Div, kTerm},
            {"//", BinOpKind::FloorDiv, kTerm},  {"%", BinOpKind::Mod, kTerm},       {"@", BinOpKind::MatMult, kTerm}};
        if (peek().t != T::Op) return false;
        for (const Entry& e : table)
            if (peek().text == e.text && e.prec >= min_prec) {
                kind = e.kind;
                prec = e.prec;
                return true;
            }
        return false;
    }

    // `or` and `and` chains and comparison chains become one flat node each.
    [[gnu::noinline]] NodeId chain(NodeKind k, NodeId first, const char* word, int item_prec) {
        // For a comparison the caller has already consumed the first operator, hence the do loop;
        // for and and or the keyword is still the current token. a < b < c becomes one Compare
        // node with three items.
        std::vector<NodeId> items{first};
        if (k == NodeKind::Compare) {
            do items.push_back(binary(item_prec));
            while (comparison_op());
        } else {
            while (kw(word)) {
                ++i_;
                items.push_back(binary(item_prec));
            }
        }
        return make_list(k, std::move(items));
    }

    // Reads one operand, then takes infix operators that bind at least as tightly as min_prec. In
    // 2 + 3 * 4 the right side of + is read at the level of *, so it takes in 3 * 4 before the sum
    // is built.
    NodeId binary(int min_prec) {
        NodeId left;
        if (min_prec <= kNot && kw("not")) {
            ++i_;
            Level l(*this);
            // The operand is read at the level of not, so not a == b negates the whole comparison.
            left = make(NodeKind::UnaryOp, binary(kNot), -1, static_cast<std::uint8_t>(UnaryKind::Not));
        } else {
            left = unary();
        }
        BinOpKind kind;
        int prec;
        while (true) {
            if (min_prec <= kOr && kw("or")) {
                // Items of an or chain are read one level tighter, so they take in and chains: a
                // or b and c has the two items a and (b and c).
                left = chain(NodeKind::BoolOp, left, "or", kAnd);
            } else if (min_prec <= kAnd && kw("and")) {
                left = chain(NodeKind::BoolOp, left, "and", kNot);
            } else if (min_prec <= kCmp && comparison_op()) {
                left = chain(NodeKind::Compare, left, nullptr, kBitOr);
            } else if (infix(min_prec, kind, prec)) {
                ++i_;
                // Asking for one level more than the operator's own makes it group to the left: in
                // 8 - 3 - 2 the right side returns 3 alone, and the loop then builds (8 - 3) - 2.
                NodeId right = binary(prec + 1);
                left = make(NodeKind::BinOp, left, right, static_cast<std::uint8_t>(kind));
            } else {
                return left;
            }
        }
    }

    NodeId unary() {
        // Signs wrap a whole power, so -2**2 is -(2**2). Repeated signs recurse, each one counting
        // as a level.
        if (!op("+") && !op("-") && !op("~")) return power();
        const UnaryKind k = op("+") ? UnaryKind::UAdd : op("-") ? UnaryKind::USub : UnaryKind::Invert;
        ++i_;
        Level l(*this);
        return make(NodeKind::UnaryOp, unary(), -1, static_cast<std::uint8_t>(k));
    }

    [[gnu::noinline]] NodeId power() {
        NodeId base = primary();
        if (!op("**")) return base;
        ++i_;
        Level l(*this);
        // Reading the exponent through unary allows a sign, as in 2**-1, and groups to the right:
        // 2**3**2 is 2**(3**2), or 512.
        NodeId exponent = unary();
        return make(NodeKind::BinOp, base, exponent, static_cast<std::uint8_t>(BinOpKind::Pow));
    }

    [[gnu::noinline]] NodeId primary() {
        NodeId a = atom();
        // Each suffix wraps what has been read so far, so f(x)[0] is a subscript of a call. The
        // level guard ends with its branch, so a row of calls does not add up in depth; only
        // nesting inside the brackets does.
        while (true) {
            if (op(".")) {
                ++i_;
                if (!name_token()) fail();
                ++i_;
                // Only the object is linked; the attribute's name is checked and dropped.
                a = make(NodeKind::Attribute, a);
            } else if (op("(")) {
                ++i_;
                Level l(*this);
                a = call(a);
            } else if (op("[")) {
                ++i_;
                Level l(*this);
                a = subscript(a);
            } else {
                return a;
            }
        }
    }

    [[gnu::noinline]] NodeId call(NodeId callee) {
        std::vector<NodeId> args;
        std::uint32_t keywords = 0;
        // The opening parenthesis is already consumed. The loop also ends after a trailing comma,
        // so f(1,) has one argument.
        while (!op(")")) {
            if (op("*")) {
                ++i_;
                NodeId e = expression();
                args.push_back(make(NodeKind::Starred, e));
            } else if (op("**")) {
                ++i_;
                // The value is parsed for its syntax and counted, but not linked to the call: its
                // nodes stay in the arena without a parent.
                expression();
                ++keywords;
            } else if (name_token() && op("=", 1)) {
                // The lexer reads == as one token, so f(a == b) does not come here and stays a
                // positional argument.
                i_ += 2;
                expression();
                ++keywords;
            } else {
                NodeId arg = expression();
                if (keywords) fail("positional argument follows keyword argument");
                args.push_back(arg);
            }
            if (!op(",")) break;
            ++i_;
        }
        expect(")");
        return make_list(NodeKind::Call, std::move(args), callee, keywords);
    }

    // Checks the forms x, x:y and x:y:z, with each bound of a slice optional, and keeps nothing of
    // them; a Subscript node links only the value being indexed.
    [[gnu::noinline]] void slice_item() {
        if (!op(":")) expression();
        if (!op(":")) return;
        ++i_;
        if (!op(":") && !op("]") && !op(",")) expression();
        if (op(":")) {
            ++i_;
            if (!op("]") && !op(",")) expression();
        }
    }

    [[gnu::noinline]] NodeId subscript(NodeId value) {
        // One item is required before the loop, so empty brackets after a value are an error,
        // while a trailing comma is accepted.
        slice_item();
        while (op(",")) {
            ++i_;
            if (op("]")) break;
            slice_item();
        }
        expect("]");
        return make(NodeKind::Subscript, value);
    }

    NodeId atom() {
        switch (peek().t) {
            case T::Name: return name_atom();
            case T::Int:
            case T::Float:
            case T::Imag: return number_atom();
            case T::Str: return strings();
            case T::Op:
                if (op("(")) return parenthesised();
                if (op("[")) return list_display();
                if (op("...")) {
                    ++i_;
                    return constant(ConstKind::Ellipsis);
                }
                fail();
            // End, Newline and Error tokens arrive here, and fail chooses the message from the
            // token.
            default: fail();
        }
    }

    [[gnu::noinline]] NodeId parenthesised() {
        ++i_;
        Level l(*this);
        // Empty parentheses are an empty tuple. (x) returns the inner node itself and (x,) is a
        // tuple, so plain grouping leaves no trace in the tree.
        if (op(")")) {
            ++i_;
            return make(NodeKind::Tuple);
        }
        NodeId first = element();
        NodeId e = op(",") ? tuple_rest(first, ")") : single(first);
        expect(")");
        return e;
    }

    [[gnu::noinline]] NodeId list_display() {
        ++i_;
        Level l(*this);
        std::vector<NodeId> items;
        while (!op("]")) {
            items.push_back(element());
            if (!op(",")) break;
            ++i_;
        }
        expect("]");
        return make_list(NodeKind::List, std::move(items));
    }

    // Records only the kind of the literal, not its value; numbers that carry a value are built in
    // number_atom.
    [[gnu::noinline]] NodeId constant(ConstKind k) {
        Node n;
        n.kind = NodeKind::Constant;
        n.op = static_cast<std::uint8_t>(k);
        return add(std::move(n));
    }

    [[gnu::noinline]] NodeId name_atom() {
        const Tok& t = peek();
        if (t.text == "True" || t.text == "False") return ++i_, constant(ConstKind::Bool);
        if (t.text == "None") return ++i_, constant(ConstKind::None);
        // The remaining reserved words, such as else or lambda, cannot start an operand.
        if (reserved(t.text)) fail();
        Node n;
        n.kind = NodeKind::Name;
        // Copied out of the token's view, so the tree does not depend on the source text after
        // parsing.
        n.name = std::string(t.text);
        ++i_;
        return add(std::move(n));
    }

    [[gnu::noinline]] NodeId number_atom() {
        const Tok& t = peek();
        ++i_;
        if (t.t == T::Imag) return constant(ConstKind::Complex);
        Node n;
        n.kind = NodeKind::Constant;
        if (t.t == T::Int) {
            n.op = static_cast<std::uint8_t>(ConstKind::Int);
            // Taken before the append, so it is the position of the integer added on the next
            // line. The lexer has already checked the digits against the base, which the mpz_class
            // constructor would otherwise reject by throwing.
            n.int_index = static_cast<std::int32_t>(tree_.ints.size());
            tree_.ints.emplace_back(t.msg, t.base);
        } else {
            n.op = static_cast<std::uint8_t>(ConstKind::Float);
            n.real = read_real(t.msg);
        }
        return add(std::move(n));
    }

    [[gnu::noinline]] NodeId strings() {
        // Adjacent literals form one constant. The first decides between bytes and text, and any
        // that disagrees is refused; one f-string among them makes the whole a JoinedStr.
        bool bytes = peek().bytes, fstring = false, mixed = false;
        while (peek().t == T::Str) {
            mixed |= peek().bytes != bytes;
            fstring |= peek().fstring;
            ++i_;
        }
        if (mixed) throw ParseError("cannot mix bytes and nonbytes literals");
        if (fstring) return make(NodeKind::JoinedStr);
        return constant(bytes ? ConstKind::Bytes : ConstKind::Str);
    }

    // Locale-free; beyond the double range a literal reads as infinity (or zero).
    static double read_real(const std::string& ds) {
        double v = 0.0;
        const auto r = std::from_chars(ds.data(), ds.data() + ds.size(), v);
        // from_chars reports both extremes with the same code and leaves v unchanged, so the text
        // itself has to tell them apart.
        if (r.ec == std::errc::result_out_of_range) {
            // Decimal magnitude of the literal decides between overflow and underflow.
            const std::size_t e = ds.find('e');
            const std::string mant = ds.substr(0, e);
            long exp10 = 0;
            if (e != std::string::npos) {
                const std::string ex = ds.substr(e + 1);
                const auto digits_end = ex.c_str() + ex.size();
                long x = 0;
                const char* p = ex.c_str();
                const bool neg = *p == '-';
                if (neg) ++p;
                // Clamped at each step, so an exponent of any length cannot overflow the long.
                for (; p != digits_end; ++p) x = std::min<long>(x * 10 + (*p - '0'), 100000000L);
                exp10 = neg ? -x : x;
            }
            const std::size_t dot = mant.find('.');
            const std::string ip = mant.substr(0, dot);
            const std::size_t nz = ip.find_first_not_of('0');
            long mag;
            if (nz != std::string::npos) {
                // Power of ten of the leading nonzero digit: 123 gives 2. Without one before the
                // point the fraction is searched, where .001 has f = 2 and gives -3.
                mag = static_cast<long>(ip.size() - nz) - 1;
            } else {
                const std::string fp = dot == std::string::npos ? "" : mant.substr(dot + 1);
                const std::size_t f = fp.find_first_not_of('0');
                mag = f == std::string::npos ? -100000000L : -static_cast<long>(f) - 1;
            }
            // Only the sign of the total matters for a literal already known to be out of range:
            // 1e400 has 0 + 400 and reads as infinity, while 0.001e-400 has -3 - 400 and reads as
            // zero.
            return mag + exp10 > 0 ? HUGE_VAL : 0.0;
        }
        return v;
    }

    std::vector<Tok> toks_;
    std::size_t i_ = 0;
    int depth_ = 0;
    Tree tree_;
};

}  // namespace

// The whole text is lexed before parsing starts. The tokens view text during this call only, and
// the returned tree owns copies of what it needs.
Tree parse_expression(std::string_view text) {
    return Parser(Lexer(text).run()).run();
}

}  // namespace modelprep::expr
