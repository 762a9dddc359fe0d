/*
 * Turns one command text into a name and a list of typed values in a single pass from left to
 * right. parse_command drives a Lexer, whose position is the only parsing state, and argument()
 * picks the kind of value from its first character. Most Lexer steps skip leading blanks
 * themselves, so callers rarely need to. Every failure is a CommandError, which ends the parse;
 * nothing is repaired or guessed.
 */
#include "fem/interp/parser.hpp"

#include <charconv>
#include <cmath>

#include "fem/text/excerpt.hpp"
namespace fem::interp {
namespace {

bool is_blank(char c) { return c == ' '; }
// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and
// count as control characters.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    void skip_blanks() {
        while (i_ < s_.size() && is_blank(s_[i_])) ++i_;
    }
    bool at_end() const { return i_ >= s_.size(); }
    // Past the end this gives '\0', which matches none of the characters tested for, so callers
    // can look ahead without a bounds check.
    char peek(std::size_t k = 0) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }
    // The blanks stay consumed even when the character does not match and the result is false.
    bool eat(char c) {
        skip_blanks();
        if (peek() == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void expect(char c, const char* what) {
        if (!eat(c)) throw CommandError(std::string("expected ") + what);
    }

    std::string name() {
        skip_blanks();
        std::size_t start = i_;
        if (!is_name_start(peek())) throw CommandError("malformed command");
        while (is_name_char(peek())) ++i_;
        return std::string(s_.substr(start, i_ - start));
    }

    // Does a number start here (after blanks)? Only [sign] digit or [sign] ".digit".
    bool number_ahead() {
        // Moves past blanks only; the sign and digits are looked at with peek and left for
        // number() to read.
        skip_blanks();
        std::size_t k = 0;
        if (peek() == '+' || peek() == '-') k = 1;
        return is_digit(peek(k)) || (peek(k) == '.' && is_digit(peek(k + 1)));
    }

    // [sign] mantissa [exp], no blanks inside. Non-finite results are refused.
    double number() {
        skip_blanks();
        std::size_t start = i_;
        bool neg = false;
        if (peek() == '+' || peek() == '-') {
            neg = peek() == '-';
            ++i_;
        }
        std::size_t body = i_;
        bool digits = false;
        while (is_digit(peek())) ++i_, digits = true;
        if (peek() == '.') {
            ++i_;
            while (is_digit(peek())) ++i_, digits = true;
        }
        if (!digits) throw CommandError("malformed number");
        if (peek() == 'e' || peek() == 'E') {
            std::size_t k = 1;
            if (peek(k) == '+' || peek(k) == '-') ++k;
            // An 'e' must be followed by digits: 1e5 and 1e+5 pass, while 1e and 1e+ are
            // malformed.
            if (!is_digit(peek(k))) throw CommandError("malformed number");
            i_ += k;
            while (is_digit(peek())) ++i_;
        }
        // from_chars refuses a leading '+', so the sign was taken off above.
        double v = 0;
        auto [p, ec] = std::from_chars(s_.data() + body, s_.data() + i_, v, std::chars_format::general);
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow is not a finite number.
            bool tiny = false;
            // from_chars reports overflow and underflow with the same code, so the sign of the
            // exponent decides: 1e-400 becomes 0 and 1e400 is refused.
            for (std::size_t k = body; k < i_; ++k)
                if (s_[k] == '-' && k > body && (s_[k - 1] == 'e' || s_[k - 1] == 'E')) tiny = true;
            if (!tiny) throw CommandError("number out of range: " + text::excerpt(s_.substr(start, i_ - start)));
            v = 0;
        } else if (ec != std::errc() || p != s_.data() + i_) {
            throw CommandError("malformed number");
        }
        if (!std::isfinite(v)) throw CommandError("non-finite number");
        return neg ? -v : v;
    }

    std::string text() {
        skip_blanks();
        if (peek() != '"') throw CommandError("expected text");
        ++i_;
        std::size_t start = i_;
        while (!at_end() && s_[i_] != '"') {
            if (is_control(static_cast<unsigned char>(s_[i_]))) throw CommandError("control character in text");
            ++i_;
        }
        if (at_end()) throw CommandError("unterminated text");
        // The text is copied as it stands, backslashes included, so a double quote cannot occur
        // inside it.
        std::string t(s_.substr(start, i_ - start));
        ++i_;  // closing quote
        return t;
    }

    // After a number: an optional "+im*I" / "-im*I" part.
    bool imaginary_ahead() {
        skip_blanks();
        return peek() == '+' || peek() == '-';
    }
    double imaginary() {
        skip_blanks();
        bool minus = peek() == '-';
        ++i_;
        double im = number();
        skip_blanks();
        if (peek() != '*') throw CommandError("malformed complex number");
        ++i_;
        skip_blanks();
        if (peek() != 'I') throw CommandError("malformed complex number");
        ++i_;
        return minus ? -im : im;
    }

    std::size_t pos() const { return i_; }
    void set_pos(std::size_t p) { i_ = p; }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// Fills both num and cx, so a plain 5 can also be read as 5+0i through Args::complex. For a
// complex value num holds the real part.
Value number_or_complex(Lexer& lx) {
    Value v;
    v.num = lx.number();
    if (lx.imaginary_ahead()) {
        v.kind = Value::Kind::Complex;
        v.cx = {v.num, lx.imaginary()};
    } else {
        v.kind = Value::Kind::Number;
        v.cx = {v.num, 0};
    }
    return v;
}

Value argument(Lexer& lx) {
    lx.skip_blanks();
    char c = lx.peek();
    if (c == '"') {
        Value v;
        v.kind = Value::Kind::Text;
        v.text = lx.text();
        return v;
    }
    if (c == '(') {
        lx.eat('(');
        Value v = number_or_complex(lx);
        // Brackets are reserved for complex numbers, so (3) is refused although 3 alone is fine.
        if (v.kind != Value::Kind::Complex) throw CommandError("malformed complex number");
        lx.expect(')', "')' after complex number");
        return v;
    }
    if (lx.number_ahead()) return number_or_complex(lx);
    std::size_t k = (c == '+' || c == '-') ? 1 : 0;
    // Setting bit 0x20 folds ASCII letters to lower case, so nan, Inf and -inf get the clearer
    // message.
    char w = static_cast<char>(lx.peek(k) | 0x20);
    if (w == 'n' || w == 'i') throw CommandError("not a finite number");
    throw CommandError("malformed argument");
}

}  // namespace

ParsedCommand parse_command(std::string_view text, std::string* name_out) {
    for (char ch : text)
        if (is_control(static_cast<unsigned char>(ch)))
            throw CommandError("control character in command");
    Lexer lx(text);
    ParsedCommand pc;
    pc.name = lx.name();
    // Handed out before the rest is parsed, so the caller knows the name even if an argument then
    // throws.
    if (name_out) *name_out = pc.name;
    lx.expect('(', "'('");
    // An immediate ')' is the only way to have no arguments; after a comma another argument must
    // follow, so f(1,) is malformed.
    if (!lx.eat(')')) {
        for (;;) {
            pc.args.push_back(argument(lx));
            // Tested after the push: 64 arguments pass and the 65th throws.
            if (pc.args.size() > 64) throw CommandError("too many arguments");
            if (lx.eat(')')) break;
            lx.expect(',', "',' or ')'");
        }
    }
    lx.skip_blanks();
    if (!lx.at_end()) throw CommandError("trailing characters");
    return pc;
}

}  // namespace fem::interp
