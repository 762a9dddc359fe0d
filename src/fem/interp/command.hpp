#pragma once
// Command registry of the interpreter. Every engine module adds its commands with
// register_command(); Session::execute parses the text, checks the arguments against
// the command's signature and calls the handler.
//
// Signature letters, one per argument: 'n' real number, 'i' integer (any number,
// truncated toward zero), 't' text, 'c' number or complex number, 'v' number or
// text, 'a' any kind. Letters after '|' are optional trailing arguments.
// Example: register_command("mi_probdef", "nttnnn|i", handler).
//
// A handler returns the reply text ("" or a "[...]" list built with format_list) and
// reports failures by throwing CommandError (or any std::exception); the session turns
// it into "error: <command>: <message>".
#include <complex>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fem {

class Session;

namespace interp {

struct Value {
    enum class Kind { Number, Complex, Text };
    Kind kind = Kind::Number;
    double num = 0;                 // Number
    std::complex<double> cx{0, 0};  // Complex (and Number, as num + 0i)
    std::string text;               // Text
};

class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The checked arguments of one call.
class Args {
public:
    explicit Args(std::vector<Value> v) : v_(std::move(v)) {}
    std::size_t size() const { return v_.size(); }
    const Value& operator[](std::size_t i) const { return v_.at(i); }
    double num(std::size_t i) const;                // 'n'
    int integer(std::size_t i) const;               // 'i' (truncated toward zero, range-checked)
    const std::string& text(std::size_t i) const;   // 't'
    std::complex<double> complex(std::size_t i) const;  // 'c' (a plain number gives im 0)
    bool is_text(std::size_t i) const { return v_.at(i).kind == Value::Kind::Text; }
    bool is_complex(std::size_t i) const { return v_.at(i).kind == Value::Kind::Complex; }

private:
    std::vector<Value> v_;
};

using Handler = std::function<std::string(Session&, const Args&)>;

struct Command {
    std::string name;
    std::string signature;
    Handler handler;
};

// Adds (or replaces) a command. Not thread-safe: call at start-up, before sessions run
// (register_builtin_commands does it once for every module).
void register_command(std::string name, std::string signature, Handler handler);
const Command* find_command(std::string_view name);

// open(path) reads ".fem" models itself; other kinds (".ans") come from the module
// that owns them. The extension is given lower-case with its dot. The opener adds the
// document to the session (Session::add_post) or throws.
using FileOpener = std::function<void(Session&, const std::filesystem::path&)>;
void register_file_opener(std::string extension, FileOpener opener);
const FileOpener* find_file_opener(std::string_view extension);

// Registers every module's commands once (thread-safe, idempotent). Session calls it.
void register_builtin_commands();

// Reply helpers: shortest round-trip numbers separated by single blanks.
std::string format_number(double v);
std::string format_complex(std::complex<double> v);  // "<re>+<im>*I"
std::string format_list(std::span<const double> values);
std::string format_list(std::initializer_list<double> values);
std::string format_complex_list(std::span<const std::complex<double>> values);

}  // namespace interp
}  // namespace fem
