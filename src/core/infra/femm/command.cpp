#include "core/infra/femm/command.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace femm {

FemmError::FemmError(const std::string& message, std::string command, std::string reply)
    : std::runtime_error(message), command_(std::move(command)), reply_(std::move(reply)) {}

std::string format_number(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x);
    return std::string(buf.data(), res.ptr);
}

namespace {

std::string format_integer(std::int64_t v) {
    std::array<char, 32> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return std::string(buf.data(), res.ptr);
}

bool is_identifier(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

bool is_path_command(std::string_view name) {
    return name == "setcurrentdirectory" || name == "open" || name == "mi_saveas" || name == "mo_savebitmap";
}

std::string normalise_path(std::string_view path) {
    std::string slashed(path);
    for (char& c : slashed)
        if (c == '\\') c = '/';
    std::string out;
    out.reserve(slashed.size());
    for (std::size_t i = 0; i < slashed.size(); ++i) {
        if (slashed[i] == '/' && i + 1 < slashed.size() && slashed[i + 1] == '/') {
            out += '/';
            ++i;
        } else {
            out += slashed[i];
        }
    }
    return out;
}

bool sendable_text(std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

std::string format_command(std::string_view name, std::span<const Arg> args) {
    if (!is_identifier(name))
        throw std::invalid_argument("'" + std::string(name) + "' is not a solver command name");
    std::string out(name);
    out += '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ',';
        const auto& v = args[i].value();
        if (const auto* d = std::get_if<double>(&v)) {
            out += format_number(*d);
        } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
            out += format_integer(*n);
        } else if (const auto* z = std::get_if<Complex>(&v)) {
            out += '(' + format_number(z->real()) + '+' + format_number(z->imag()) + "*I)";
        } else {
            std::string text = std::get<std::string>(v);
            if (is_path_command(name)) text = normalise_path(text);
            if (!sendable_text(text))
                throw std::invalid_argument(std::string(name) + ": text argument " + std::to_string(i + 1) +
                                            " cannot be sent to the solver (it holds a double quote or a "
                                            "control character)");
            out += '"';
            out += text;
            out += '"';
        }
    }
    out += ')';
    return out;
}

double Number::real() const {
    if (im != 0.0)
        throw FemmError("solver value " + format_number(re) + "+" + format_number(im) +
                        "*I is complex where a real is expected");
    return re;
}

Reply::Reply(std::string command, std::string text, std::vector<Number> items)
    : command_(std::move(command)), text_(std::move(text)), items_(std::move(items)) {}

void Reply::malformed() const {
    throw FemmError("malformed solver reply to " + command_ + ": " + text_, command_, text_);
}

const Number& Reply::at(std::size_t i) const {
    if (i >= items_.size()) malformed();
    return items_[i];
}

double Reply::real(std::size_t i) const {
    const Number& n = at(i);
    if (n.im != 0.0)
        throw FemmError("complex value where a real is expected in the solver reply to " + command_ + ": " + text_,
                        command_, text_);
    return n.re;
}

Complex Reply::complex(std::size_t i) const { return at(i).complex(); }

const Number& Reply::number() const {
    if (items_.size() != 1) malformed();
    return items_.front();
}

double Reply::value() const {
    number();
    return real(0);
}

std::vector<double> Reply::reals() const {
    std::vector<double> out;
    out.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) out.push_back(real(i));
    return out;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool read_real(std::string_view s, double& out) {
    if (s.empty() || s.front() == '+') return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the double range: the nearest double (inf or 0) is what the far end meant.
        long double wide = 0;
        auto wres = std::from_chars(s.data(), s.data() + s.size(), wide, std::chars_format::general);
        if (wres.ec != std::errc() || wres.ptr != s.data() + s.size()) return false;
        out = static_cast<double>(wide);
        return true;
    }
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// One element: a real, or a complex re(+|-)im*I, the complex form optionally in parentheses.
bool read_item(std::string_view s, Number& out) {
    bool parens = false;
    if (!s.empty() && s.front() == '(') {
        if (s.size() < 2 || s.back() != ')') return false;
        s = s.substr(1, s.size() - 2);
        parens = true;
    }
    constexpr std::string_view unit = "*I";
    if (s.size() > unit.size() && s.substr(s.size() - unit.size()) == unit) {
        std::string_view body = s.substr(0, s.size() - unit.size());
        // The sign between the parts is the first one after the start that is not an exponent's.
        for (std::size_t i = 1; i < body.size(); ++i) {
            const char c = body[i];
            if ((c != '+' && c != '-') || body[i - 1] == 'e' || body[i - 1] == 'E') continue;
            std::string_view im_text = body.substr(i + 1);
            double re = 0, im = 0;
            if (!read_real(body.substr(0, i), re)) return false;
            if (c == '-' && !im_text.empty() && im_text.front() == '-') return false;
            if (!read_real(im_text, im)) return false;
            out = Number{re, c == '-' ? -im : im, true};
            return true;
        }
        return false;
    }
    if (parens) return false;
    double re = 0;
    if (!read_real(s, re)) return false;
    out = Number{re, 0.0, false};
    return true;
}

}  // namespace

Reply parse_reply(std::string_view command, std::string_view reply) {
    std::size_t first = 0;
    while (first < reply.size() && is_blank(reply[first])) ++first;
    if (first == reply.size()) return Reply(std::string(command), std::string(reply), {});
    if (reply.front() == 'e') throw FemmError(std::string(reply), std::string(command), std::string(reply));

    Reply shape(std::string(command), std::string(reply), {});
    std::size_t last = reply.size();
    while (last > first && is_blank(reply[last - 1])) --last;
    std::string_view body = reply.substr(first, last - first);
    if (body.size() < 2 || body.front() != '[' || body.back() != ']') shape.malformed();
    body = body.substr(1, body.size() - 2);

    std::vector<Number> items;
    std::size_t i = 0;
    while (i < body.size()) {
        if (is_blank(body[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < body.size() && !is_blank(body[j])) ++j;
        Number n;
        if (!read_item(body.substr(i, j - i), n)) shape.malformed();
        items.push_back(n);
        i = j;
    }
    return Reply(std::string(command), std::string(reply), std::move(items));
}

}  // namespace femm
