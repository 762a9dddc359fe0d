/*
 * Turns one command text into one reply text and keeps the models and solutions that command
 * handlers work on. A command is parsed, looked up, checked against its signature and handed to
 * its handler; a std::exception thrown on the way becomes an "error: ..." reply instead of leaving
 * the session. The active model and solution are raw pointers into the owning vectors, so whatever
 * removes a solution must also keep the active pointer from dangling.
 */
#include "fem/session.hpp"

#include <algorithm>
#include <iostream>

#include "fem/interp/command.hpp"
#include "fem/interp/parser.hpp"
#include "fem/text/excerpt.hpp"

namespace fem {
namespace {

using interp::CommandError;
using interp::Value;

constexpr std::size_t kReplyMessageBytes = 1024;

// One letter stands for one argument, and those after '|' are optional. With "nn|t", the bar is at
// 2, so two arguments are required and 4 - 1 = 3 are allowed.
void check_signature(const interp::Command& cmd, const std::vector<Value>& args) {
    const std::string& sig = cmd.signature;
    std::size_t bar = sig.find('|');
    std::size_t required = bar == std::string::npos ? sig.size() : bar;
    std::size_t total = bar == std::string::npos ? sig.size() : sig.size() - 1;
    if (args.size() < required || args.size() > total) {
        std::string want = required == total ? std::to_string(required)
                                             : std::to_string(required) + " to " + std::to_string(total);
        throw CommandError("expected " + want + " argument" + (total == 1 ? "" : "s") + ", got " +
                           std::to_string(args.size()));
    }
    std::size_t k = 0;
    for (char letter : sig) {
        if (letter == '|') continue;
        if (k >= args.size()) break;
        const Value& v = args[k];
        bool ok = false;
        switch (letter) {
            case 'n':
            case 'i': ok = v.kind == Value::Kind::Number; break;
            case 't': ok = v.kind == Value::Kind::Text; break;
            case 'c': ok = v.kind != Value::Kind::Text; break;
            case 'v': ok = v.kind != Value::Kind::Complex; break;
            case 'a': ok = true; break;
            // An unlisted letter leaves ok false, so the argument is refused rather than let
            // through unchecked.
            default: break;
        }
        if (!ok) {
            const char* want = letter == 't' ? "a text" : letter == 'c' ? "a number" : letter == 'v' ? "a number or text" : "a real number";
            throw CommandError("argument " + std::to_string(k + 1) + " must be " + want);
        }
        ++k;
    }
}

}  // namespace

Session::Session() { interp::register_builtin_commands(); }
Session::~Session() = default;

std::string Session::execute(std::string_view command) {
    std::string reply = run(command);
    // Failed commands get here too, because run() returns their errors as text.
    if (on_command) on_command(*this, command, reply);
    return reply;
}

std::string Session::run(std::string_view command) {
    // Declared outside the try so that the catch can still name the command; if it is empty there,
    // the text is reported as malformed.
    std::string name;
    try {
        interp::ParsedCommand pc = interp::parse_command(command, &name);
        const interp::Command* cmd = interp::find_command(pc.name);
        if (!cmd) return "error: " + text::excerpt(pc.name) + ": unknown command";
        check_signature(*cmd, pc.args);
        std::string reply = cmd->handler(*this, interp::Args(std::move(pc.args)));
        // A leading 'e' marks an error to the caller, so a handler must throw to fail and may not
        // return such text as a value.
        if (!reply.empty() && reply[0] == 'e') return "error: " + pc.name + ": internal reply";
        return reply;
    } catch (const std::exception& e) {
        // Messages quote their tokens shortened; this bounds those that quote model names.
        const std::string why = text::excerpt(e.what(), kReplyMessageBytes);
        if (name.empty()) return "error: malformed command: " + why;
        return "error: " + text::excerpt(name) + ": " + why;
    }
}

model::Document& Session::document() {
    if (!active_doc_) throw CommandError("no document open");
    return *active_doc_;
}

model::Document& Session::add_document(std::unique_ptr<model::Document> doc) {
    // Growth of the vector moves the owning pointers, not the documents, so references handed out
    // earlier stay valid.
    docs_.push_back(std::move(doc));
    active_doc_ = docs_.back().get();
    return *active_doc_;
}

PostDocument& Session::post() {
    if (!active_post_) throw CommandError("no solution loaded");
    return *active_post_;
}

PostDocument& Session::add_post(std::unique_ptr<PostDocument> post) {
    if (post->loaded_by) {
        const model::Document* owner = post->loaded_by;
        auto it = std::find_if(posts_.begin(), posts_.end(), [&](auto& p) { return p->loaded_by == owner; });
        if (it != posts_.end()) {
            // Cleared before the erase destroys its target; the new solution becomes active below.
            if (active_post_ == it->get()) active_post_ = nullptr;
            posts_.erase(it);
        }
    }
    posts_.push_back(std::move(post));
    active_post_ = posts_.back().get();
    return *active_post_;
}

// No other solution takes over: post() throws until the next add_post(), even if posts_ still
// holds some.
void Session::close_post() {
    if (!active_post_) return;
    auto it = std::find_if(posts_.begin(), posts_.end(), [&](auto& p) { return p.get() == active_post_; });
    if (it != posts_.end()) posts_.erase(it);
    active_post_ = nullptr;
}

std::filesystem::path Session::resolve(std::string_view path) const {
    std::filesystem::path p{std::string(path)};
    // With no session folder set, a relative path is returned unchanged.
    if (p.is_absolute() || cwd_.empty()) return p;
    return cwd_ / p;
}

void Session::warn(std::string_view text) {
    std::string line = "[fem] warning: " + text::excerpt(text, kReplyMessageBytes);
    if (sink_) sink_(line);
    else std::cerr << line << '\n';
}

}  // namespace fem
