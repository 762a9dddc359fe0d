#pragma once
// The run log of simulations: section banners, key results and problems on the
// console, which users copy for support, without the diagnostic chatter.
//
// stage, info, warn and error always write; debug only while VELDARO_DEBUG is 1, true,
// yes or on (any case, blanks around allowed), read afresh at every call. Each engine
// keeps one print object from install_print_filter(), taken when it is loaded, for its
// free-form console lines: with the switch off, a line holding a known diagnostic
// phrase is dropped unless it also holds a key-result phrase or a problem word.
//
// All of it writes through _real_print, which hands each whole line to its stream in
// one write, so lines of several threads never mix. Uses Qt Core (QString::toLower).
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"

namespace simlog {

// The options of a console print: separator, end text, target stream (null: the
// standard output) and whether to flush after the write.
struct PrintOptions {
    std::string sep = " ";
    std::string end = "\n";
    std::FILE* file = nullptr;
    bool flush = false;
};

// Values of a print: texts, integers, reals, booleans and null, written in their
// ordinary text forms ("7650.0", "True", "None").
using PrintValues = std::vector<Json>;

// The console print. Throws std::runtime_error when the stream cannot be written.
void _real_print(const PrintValues& values = {}, const PrintOptions& options = {});

// A console print an engine keeps and calls like _real_print.
class Printer {
public:
    using Fn = void (*)(const PrintValues&, const PrintOptions&);
    explicit Printer(Fn fn = &_real_print) : fn_(fn) {}
    void operator()(const PrintValues& values = {}, const PrintOptions& options = {}) const { fn_(values, options); }

private:
    Fn fn_;
};

// The values of VELDARO_DEBUG that turn the switch on.
extern const std::array<std::string_view, 4> TRUE_VALUES;
// Lines holding one of these are always shown.
extern const std::array<std::string_view, 31> KEEP_PHRASES;
extern const std::array<std::string_view, 9> PROBLEM_WORDS;
// Otherwise, lines holding one of these are dropped while the switch is off.
extern const std::array<std::string_view, 82> HIDE_PHRASES;

bool debug_enabled();

void stage(const Json& title = "");
void info(const Json& msg = "");
void warn(const Json& msg = "");
void error(const Json& msg = "");
void debug(const Json& msg = "");

// The filtered print. It never throws an ordinary failure: when deciding or writing
// fails it writes once more unfiltered, and then gives up quietly.
void _filtered(const PrintValues& values = {}, const PrintOptions& options = {});
Printer install_print_filter();

}  // namespace simlog
