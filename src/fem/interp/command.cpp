/*
 * Keeps two process-wide tables, commands by name and file openers by extension, and turns numbers
 * into reply text. Modules fill the tables at start-up, and the find functions return a pointer
 * into them or null. The nodes of std::map do not move, so such a pointer outlives later
 * insertions. Args reads one argument by index, with at() throwing for an index past the end.
 */
#include "fem/interp/command.hpp"

#include "fem/text/number_text.hpp"

#include <cmath>
#include <map>
#include <mutex>

namespace fem::interp {
namespace {

std::map<std::string, Command, std::less<>>& registry() {
    static std::map<std::string, Command, std::less<>> r;
    return r;
}

std::map<std::string, FileOpener, std::less<>>& openers() {
    static std::map<std::string, FileOpener, std::less<>> r;
    return r;
}

}  // namespace

void register_file_opener(std::string extension, FileOpener opener) {
    openers()[std::move(extension)] = std::move(opener);
}

const FileOpener* find_file_opener(std::string_view extension) {
    auto it = openers().find(extension);
    return it == openers().end() ? nullptr : &it->second;
}

void register_command(std::string name, std::string signature, Handler handler) {
    // The name is copied here because it is still needed as the key, which is moved on the next
    // line.
    Command c{name, std::move(signature), std::move(handler)};
    registry()[std::move(name)] = std::move(c);
}

const Command* find_command(std::string_view name) {
    auto& r = registry();
    auto it = r.find(name);
    return it == r.end() ? nullptr : &it->second;
}

double Args::num(std::size_t i) const { return v_.at(i).num; }

int Args::integer(std::size_t i) const {
    // Truncation comes first, so 2147483647.9 still fits while 2147483648 throws; testing the
    // double keeps the cast defined.
    double d = std::trunc(v_.at(i).num);
    if (d > 2147483647.0 || d < -2147483647.0) throw CommandError("integer argument out of range");
    return static_cast<int>(d);
}

const std::string& Args::text(std::size_t i) const { return v_.at(i).text; }

std::complex<double> Args::complex(std::size_t i) const { return v_.at(i).cx; }

std::string format_number(double v) { return text::shortest(v); }

// A negative imaginary part gives 1+-2*I, which the parser reads back as 1-2i.
std::string format_complex(std::complex<double> v) {
    return format_number(v.real()) + "+" + format_number(v.imag()) + "*I";
}

std::string format_list(std::span<const double> values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ' ';
        out += format_number(values[i]);
    }
    out += ']';
    return out;
}

std::string format_list(std::initializer_list<double> values) {
    return format_list(std::span<const double>(values.begin(), values.size()));
}

std::string format_complex_list(std::span<const std::complex<double>> values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ' ';
        out += format_complex(values[i]);
    }
    out += ']';
    return out;
}

}  // namespace fem::interp
