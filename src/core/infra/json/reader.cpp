/*
 * Turns the bytes of a JSON text into a Json value. read_json settles the encoding first, from a
 * byte-order mark or the pattern of zero bytes; UTF-16 and UTF-32 text passes through a Transcoder
 * into UTF-8, so that one recursive-descent Parser serves every encoding. The Parser moves a
 * cursor forward over the text, its value, object and array methods calling one another for nested
 * data. The first syntax fault ends the read with a JsonParseError carrying its line and column,
 * so no partial value is returned.
 */
#include "core/infra/json/reader.hpp"

#include <charconv>
#include <cstdint>
#include <deque>
#include <limits>
#include <system_error>

#include "core/infra/decimal.hpp"
#include "core/infra/json/objects.hpp"
#include "core/infra/utf8.hpp"

namespace infra {

JsonParseError::JsonParseError(const std::string& what, std::size_t line, std::size_t column)
    : std::runtime_error(what + " at line " + std::to_string(line) + " column " + std::to_string(column)),
      line_(line),
      column_(column) {}

namespace {

// Line and column (from 1) of byte offset pos, columns counted in characters.
std::pair<std::size_t, std::size_t> position(std::string_view s, std::size_t pos) {
    // The text is counted from its start, in time proportional to pos. That is spent only when a
    // fault is reported, so the parser itself keeps nothing but a byte offset. Continuation bytes
    // (10xxxxxx) add no column: é is two bytes long but moves the column by one.
    std::size_t line = 1, column = 1;
    for (std::size_t k = 0; k < pos && k < s.size(); ++k) {
        const auto b = static_cast<unsigned char>(s[k]);
        if (b == '\n') {
            ++line;
            column = 1;
        } else if ((b & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

// Each reading method expects the cursor on the first character of its item and leaves it just
// past the last; whitespace around items is skipped by the caller. The text is viewed, not copied,
// so it must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Json document() {
        skip_ws();
        Json v = value(0);
        skip_ws();
        if (i_ != s_.size()) fail("Extra data");
        return v;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    // An object holds a reference to its builder while its members are parsed, and a deeper object
    // may add a builder meanwhile. Growing a deque at its end leaves references to its elements
    // valid; a vector could move them.
    std::deque<JsonObjectBuilder> builders_;

    [[noreturn]] void fail(const std::string& what) { fail_at(what, i_); }
    [[noreturn]] void fail_at(const std::string& what, std::size_t pos) {
        auto [line, column] = position(s_, pos);
        throw JsonParseError(what, line, column);
    }

    bool at_end() const { return i_ >= s_.size(); }
    char peek() const { return s_[i_]; }

    void skip_ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    bool take_word(std::string_view word) {
        // A mismatch leaves the cursor alone, so the error is told at the word's start. Only a
        // prefix is compared: truex yields true, and the caller then fails on the x.
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    // The depth counts the lists and objects already open around this value: document() passes 0
    // and an outermost list runs at depth 1. A level equal to kMaxJsonDepth is still accepted; the
    // limit bounds the recursion.
    Json value(int depth) {
        if (at_end()) fail("Expecting value");
        switch (peek()) {
            case '{': return object(depth + 1);
            case '[': return array(depth + 1);
            case '"': return Json(string());
            case 't':
                if (take_word("true")) return true;
                break;
            case 'f':
                if (take_word("false")) return false;
                break;
            case 'n':
                if (take_word("null")) return nullptr;
                break;
            case 'N':
                if (take_word("NaN")) return std::numeric_limits<double>::quiet_NaN();
                break;
            case 'I':
                if (take_word("Infinity")) return std::numeric_limits<double>::infinity();
                break;
            case '-':
                if (take_word("-Infinity")) return -std::numeric_limits<double>::infinity();
                return number();
            default:
                if (peek() >= '0' && peek() <= '9') return number();
        }
        fail("Expecting value");
    }

    Json object(int depth) {
        if (depth > kMaxJsonDepth) fail("Nesting too deep");
        ++i_;
        skip_ws();
        if (!at_end() && peek() == '}') {
            ++i_;
            return Json::object();
        }
        // One builder a level, kept for the next object at that level.
        if (builders_.size() < static_cast<std::size_t>(depth)) builders_.resize(static_cast<std::size_t>(depth));
        JsonObjectBuilder& obj = builders_[static_cast<std::size_t>(depth) - 1];
        while (true) {
            if (at_end() || peek() != '"') fail("Expecting property name enclosed in double quotes");
            std::string key = string();
            skip_ws();
            if (at_end() || peek() != ':') fail("Expecting ':' delimiter");
            ++i_;
            skip_ws();
            Json v = value(depth);
            // A repeated key is not refused: {"a":1,"b":2,"a":3} comes out of finish() as
            // {"a":3,"b":2}.
            obj.member(std::move(key)) = std::move(v);
            skip_ws();
            if (at_end()) fail("Expecting ',' delimiter");
            if (peek() == '}') {
                ++i_;
                return obj.finish();
            }
            if (peek() != ',') fail("Expecting ',' delimiter");
            ++i_;
            skip_ws();
        }
    }

    Json array(int depth) {
        if (depth > kMaxJsonDepth) fail("Nesting too deep");
        ++i_;
        Json arr = Json::array();
        skip_ws();
        if (!at_end() && peek() == ']') {
            ++i_;
            return arr;
        }
        while (true) {
            arr.push_back(value(depth));
            skip_ws();
            if (at_end()) fail("Expecting ',' delimiter");
            if (peek() == ']') {
                ++i_;
                return arr;
            }
            if (peek() != ',') fail("Expecting ',' delimiter");
            ++i_;
            skip_ws();
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    Json number() {
        const std::size_t start = i_;
        if (peek() == '-') ++i_;
        if (at_end() || !digit(peek())) fail_at("Expecting value", start);
        // A leading zero ends the integer part, so in 012 the number is 0 and the caller fails on
        // the 1.
        if (peek() == '0') {
            ++i_;
        } else {
            while (!at_end() && digit(peek())) ++i_;
        }
        bool real = false;
        if (!at_end() && peek() == '.') {
            real = true;
            ++i_;
            if (at_end() || !digit(peek())) fail("Expecting digit after decimal point");
            while (!at_end() && digit(peek())) ++i_;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            real = true;
            ++i_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
            if (at_end() || !digit(peek())) fail("Expecting exponent digits");
            while (!at_end() && digit(peek())) ++i_;
        }
        const std::string_view token = s_.substr(start, i_ - start);
        const char* first = token.data();
        const char* last = token.data() + token.size();
        // from_chars reports overflow instead of wrapping, which makes this a ladder:
        // 9223372036854775807 stays signed, 9223372036854775808 becomes unsigned, and
        // 18446744073709551616, like a negative number below the signed range, ends as a real.
        if (!real) {
            std::int64_t iv = 0;
            if (std::from_chars(first, last, iv).ec == std::errc()) return iv;
            std::uint64_t uv = 0;
            if (token.front() != '-' && std::from_chars(first, last, uv).ec == std::errc()) return uv;
        }
        return detail::decimal_to_double(token);
    }

    unsigned hex4() {
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) fail("Invalid \\uXXXX escape");
            const char c = peek();
            unsigned d;
            if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
            else fail("Invalid \\uXXXX escape");
            v = v * 16 + d;
            ++i_;
        }
        return v;
    }

    std::string string() {
        const std::size_t start = i_;
        ++i_;
        std::string out;
        while (true) {
            // Copy the run of plain characters in one go.
            const std::size_t run = i_;
            while (i_ < s_.size()) {
                const auto b = static_cast<unsigned char>(s_[i_]);
                if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
                ++i_;
            }
            out.append(s_.substr(run, i_ - run));
            if (at_end()) fail_at("Unterminated string", start);
            const auto b = static_cast<unsigned char>(peek());
            if (b == '"') {
                ++i_;
                return out;
            }
            if (b < 0x20) fail("Invalid control character in string");
            if (b >= 0x80) {
                auto [cp, len] = detail::decode_utf8(s_, i_);
                if (cp < 0) fail("Invalid UTF-8 byte");
                out.append(s_.substr(i_, len));
                i_ += len;
                continue;
            }
            // Backslash escape.
            const std::size_t esc = i_;
            ++i_;
            if (at_end()) fail_at("Unterminated string", start);
            switch (peek()) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    ++i_;
                    unsigned cu = hex4();
                    // A low surrogate is valid only right after a high one, and the branch below
                    // takes both together, so one met here stands alone.
                    if (cu >= 0xDC00 && cu <= 0xDFFF) fail_at("Lone surrogate escape", esc);
                    if (cu >= 0xD800 && cu <= 0xDBFF) {
                        if (s_.substr(i_, 2) != "\\u") fail_at("Lone surrogate escape", esc);
                        i_ += 2;
                        const unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) fail_at("Lone surrogate escape", esc);
                        cu = 0x10000 + ((cu - 0xD800) << 10) + (low - 0xDC00);
                    }
                    detail::append_utf8(out, cu);
                    // hex4() has already moved past the last digit; the shared step after the
                    // switch would skip one more character.
                    continue;
                }
                default: fail_at("Invalid \\escape", esc);
            }
            ++i_;
        }
    }
};

// Transcodes UTF-16/UTF-32 to UTF-8; errors report the line and column reached so far.
class Transcoder {
public:
    Transcoder(std::string_view bytes, int unit, bool big_endian) : b_(bytes), unit_(unit), be_(big_endian) {}

    std::string run() {
        std::string out;
        out.reserve(b_.size() / static_cast<std::size_t>(unit_));
        std::size_t i = 0;
        while (i < b_.size()) {
            if (b_.size() - i < static_cast<std::size_t>(unit_)) fail("Truncated text");
            std::uint32_t cp = read_unit(i);
            i += static_cast<std::size_t>(unit_);
            if (unit_ == 2 && cp >= 0xD800 && cp <= 0xDBFF) {
                // Fewer than two bytes covers both the end of the text and half a unit, so
                // read_unit stays in bounds.
                if (b_.size() - i < 2) fail("Lone surrogate");
                const std::uint32_t low = read_unit(i);
                if (low < 0xDC00 || low > 0xDFFF) fail("Lone surrogate");
                i += 2;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
                // In UTF-16 only an unpaired low surrogate comes here. UTF-32 has no pairs, so the
                // whole surrogate range is refused there, as is a value above 0x10FFFF.
                fail(unit_ == 2 ? "Lone surrogate" : "Invalid UTF-32 code point");
            }
            detail::append_utf8(out, cp);
            if (cp == '\n') {
                ++line_;
                column_ = 1;
            } else {
                // Counted by code point, as position() counts the converted text, so both stages
                // report places alike.
                ++column_;
            }
        }
        return out;
    }

private:
    std::string_view b_;
    int unit_;
    bool be_;
    std::size_t line_ = 1, column_ = 1;

    [[noreturn]] void fail(const std::string& what) {
        throw JsonParseError(what + (unit_ == 2 ? " in UTF-16 text" : " in UTF-32 text"), line_, column_);
    }

    std::uint32_t read_unit(std::size_t i) const {
        std::uint32_t v = 0;
        for (int k = 0; k < unit_; ++k) {
            // The most significant byte is taken first: the bytes 41 00 read as little-endian take
            // index 1, then index 0, giving 0x0041.
            const auto byte = static_cast<unsigned char>(b_[i + static_cast<std::size_t>(be_ ? k : unit_ - 1 - k)]);
            v = (v << 8) | byte;
        }
        return v;
    }
};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

Json read_json(std::string_view bytes, JsonEncoding encoding) {
    using namespace std::string_view_literals;
    const auto utf8_bom = "\xEF\xBB\xBF"sv;
    if (encoding == JsonEncoding::Utf8) {
        if (starts_with(bytes, utf8_bom)) throw JsonParseError("Unexpected UTF-8 byte-order mark", 1, 1);
        return Parser(bytes).document();
    }

    // The sv suffix takes the length from the literal; as plain C strings, the marks with zero
    // bytes would be cut short.
    const auto u32le = "\xFF\xFE\x00\x00"sv, u32be = "\x00\x00\xFE\xFF"sv;
    const auto u16le = "\xFF\xFE"sv, u16be = "\xFE\xFF"sv;
    // The UTF-32 marks must be tried before the UTF-16 ones, because FF FE also begins FF FE 00
    // 00. The string run() returns lives until the end of the full expression, which is long
    // enough for document(); a Parser kept in a variable would be left viewing a destroyed string.
    if (starts_with(bytes, u32le)) return Parser(Transcoder(bytes.substr(4), 4, false).run()).document();
    if (starts_with(bytes, u32be)) return Parser(Transcoder(bytes.substr(4), 4, true).run()).document();
    if (starts_with(bytes, u16le)) return Parser(Transcoder(bytes.substr(2), 2, false).run()).document();
    if (starts_with(bytes, u16be)) return Parser(Transcoder(bytes.substr(2), 2, true).run()).document();
    if (starts_with(bytes, utf8_bom)) return Parser(bytes.substr(3)).document();

    // No byte-order mark: JSON text starts with an ASCII character, so the zero bytes
    // among the first four tell the encoding.
    auto zero = [&](std::size_t k) { return bytes[k] == '\0'; };
    // For a text starting with {" the first four bytes are 00 00 00 7B in big-endian UTF-32, 00 7B
    // 00 22 in big-endian UTF-16, 7B 00 00 00 in little-endian UTF-32 and 7B 00 22 00 in
    // little-endian UTF-16.
    if (bytes.size() >= 4) {
        if (zero(0)) return Parser(Transcoder(bytes, zero(1) ? 4 : 2, true).run()).document();
        if (zero(1)) return Parser(Transcoder(bytes, zero(2) && zero(3) ? 4 : 2, false).run()).document();
    } else if (bytes.size() == 2) {
        // Two bytes can be a whole document too: 37 00 is the digit 7 in little-endian UTF-16.
        if (zero(0)) return Parser(Transcoder(bytes, 2, true).run()).document();
        if (zero(1)) return Parser(Transcoder(bytes, 2, false).run()).document();
    }
    return Parser(bytes).document();
}

}  // namespace infra
