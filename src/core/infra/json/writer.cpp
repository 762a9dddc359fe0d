/*
 * Builds the text by recursive descent over the Json tree: value() chooses the form by type, and
 * container() walks a list or map and calls value() again for its children. Everything is appended
 * to one string owned by write_json, so an exception thrown midway discards the partial text with
 * it. Keys and string values share one escaping routine.
 */
#include "core/infra/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "core/infra/text_form.hpp"
#include "core/infra/utf8.hpp"

namespace infra {

namespace {

const char kHex[] = "0123456789abcdef";

// Takes one UTF-16 unit and masks out four bits at a time from the top, so 0xE9 becomes 00e9. Bits
// above 0xFFFF would be lost silently, which is why callers split larger code points first.
void escape_unit(std::string& out, std::uint32_t unit) {
    out += "\\u";
    out += kHex[(unit >> 12) & 0xF];
    out += kHex[(unit >> 8) & 0xF];
    out += kHex[(unit >> 4) & 0xF];
    out += kHex[unit & 0xF];
}

void write_string(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Only printable ASCII is copied byte by byte. The switch takes the short escapes, and
        // what is left (other control characters, 0x7F, multi-byte sequences) is decoded as a
        // whole.
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        switch (b) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            default: break;
        }
        auto [cp, len] = detail::decode_utf8(s, i);
        if (cp < 0) throw std::invalid_argument("text is not valid UTF-8 and cannot be written as JSON");
        const auto u = static_cast<std::uint32_t>(cp);
        if (u < 0x10000) {
            escape_unit(out, u);
        } else {
            // U+1F600 minus 0x10000 is 0xF600: its upper bits 0x3D give d83d, its lower ten bits
            // 0x200 give de00.
            escape_unit(out, 0xD800 + ((u - 0x10000) >> 10));
            escape_unit(out, 0xDC00 + ((u - 0x10000) & 0x3FF));
        }
        i += len;
    }
    out += '"';
}

template <class T>
void write_integer(std::string& out, T v) {
    // A 64-bit integer needs at most 20 characters, so to_chars cannot run out of room and its
    // error code is not looked at.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

class Writer {
public:
    // A negative indent counts as 0, which still puts each element on its own line.
    Writer(std::string& out, int indent) : out_(out), indent_(indent < 0 ? 0 : indent) {}

    void value(const Json& v, int depth) {
        switch (v.type()) {
            case Json::value_t::null: out_ += "null"; return;
            case Json::value_t::boolean: out_ += v.get<bool>() ? "true" : "false"; return;
            case Json::value_t::number_integer: write_integer(out_, v.get<std::int64_t>()); return;
            case Json::value_t::number_unsigned: write_integer(out_, v.get<std::uint64_t>()); return;
            case Json::value_t::number_float: {
                const double x = v.get<double>();
                if (std::isnan(x)) out_ += "NaN";
                else if (std::isinf(x)) out_ += x < 0 ? "-Infinity" : "Infinity";
                else out_ += format_real(x);
                return;
            }
            case Json::value_t::string: write_string(out_, v.get_ref<const std::string&>()); return;
            case Json::value_t::array: container(v, depth, '[', ']', false); return;
            case Json::value_t::object: container(v, depth, '{', '}', true); return;
            default: throw std::invalid_argument("a binary value cannot be written as JSON");
        }
    }

private:
    std::string& out_;
    int indent_;

    void newline(int depth) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * static_cast<std::size_t>(indent_), ' ');
    }

    void container(const Json& v, int depth, char open, char close, bool keyed) {
        out_ += open;
        if (v.empty()) {
            out_ += close;
            return;
        }
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            // The comma goes before every element but the first, so none follows the last.
            if (!first) out_ += ',';
            first = false;
            newline(depth + 1);
            // key() is valid only on a map's iterator, so lists must come in with keyed false.
            if (keyed) {
                write_string(out_, it.key());
                out_ += ": ";
            }
            value(it.value(), depth + 1);
        }
        newline(depth);
        out_ += close;
    }
};

}  // namespace

std::string write_json(const Json& value, int indent) {
    std::string out;
    Writer(out, indent).value(value, 0);
    return out;
}

}  // namespace infra
