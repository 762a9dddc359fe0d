#pragma once
// Recording and replaying solver connections, for tests and fixtures.
//
// A RecordingEndpoint keeps every command text it receives, in order, and answers from
// a script of rules (a whole command text or a command name, once or always; "" when
// nothing matches), or by passing the command on to an endpoint it wraps. What it
// recorded can be saved as a command file (one command per line, which femrun runs) or
// as a transcript of command/reply pairs, which a ReplayEndpoint answers from.
//
// ScopedRecording makes openfemm on any thread create recording endpoints while it
// lives, and keeps each one, so tests read transcripts after closefemm.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/infra/femm/endpoint.hpp"

namespace femm {

struct Exchange {
    std::string command;
    std::string reply;
    bool operator==(const Exchange&) const = default;
};

class RecordingEndpoint : public SolverEndpoint {
public:
    enum class Times { Once, Always };

    RecordingEndpoint() = default;
    // Commands no rule answers go on to `inner`, and its replies are recorded.
    explicit RecordingEndpoint(std::unique_ptr<SolverEndpoint> inner);

    // Rules on a whole command text are tried before rules on a name, each kind in
    // the order given; a Once rule is used up by its first match.
    void answer_text(std::string command, std::string reply, Times times = Times::Always);
    void answer_name(std::string name, std::string reply, Times times = Times::Always);
    void set_default_reply(std::string reply);

    std::string execute(std::string_view command) override;

    std::vector<std::string> commands() const;
    std::vector<Exchange> exchanges() const;
    void clear();

    // Ends the wrapped endpoint (its engine instance); the record stays readable.
    void release_inner();

    // Whether the factory that made this endpoint was told "shown".
    bool shown() const { return shown_; }
    void set_shown(bool shown) { shown_ = shown; }

private:
    struct Rule {
        std::string key;
        std::string reply;
        Times times;
    };
    static bool take(std::vector<Rule>& rules, std::string_view key, std::string& reply);

    mutable std::mutex mutex_;
    std::unique_ptr<SolverEndpoint> inner_;
    std::vector<Rule> text_rules_;
    std::vector<Rule> name_rules_;
    std::string default_reply_;
    std::vector<Exchange> log_;
    bool shown_ = false;
};

// Answers from a recorded transcript, in order. A command that differs from the
// recorded one, or one past the end, throws an error naming both texts.
class ReplayEndpoint : public SolverEndpoint {
public:
    explicit ReplayEndpoint(std::vector<Exchange> transcript);
    std::string execute(std::string_view command) override;
    std::size_t position() const;
    bool finished() const;

private:
    mutable std::mutex mutex_;
    std::vector<Exchange> transcript_;
    std::size_t next_ = 0;
};

// Command file: one command text per line. Throws std::runtime_error when the file
// cannot be written, or when a command holds a line break (it could not be run back).
void save_command_file(const std::string& path, const std::vector<std::string>& commands);

// Transcript file: a header line, then "> command" and "< reply" lines, with "\\",
// "\n" and "\r" escaped. Both throw std::runtime_error on a file that cannot be
// written or read back.
void save_transcript(const std::string& path, const std::vector<Exchange>& exchanges);
std::vector<Exchange> load_transcript(const std::string& path);

class ScopedRecording {
public:
    // Called on every new endpoint before it is handed out, for example to script it.
    using Setup = std::function<void(RecordingEndpoint&)>;

    // Installs a factory of scripted recording endpoints.
    explicit ScopedRecording(Setup setup = {});
    // Installs a factory of recording endpoints that wrap the endpoints of the factory
    // installed before (the engine), so a real run becomes a fixture.
    static ScopedRecording wrapping_previous(Setup setup = {});
    // Restores the factory that was installed before.
    ~ScopedRecording();
    ScopedRecording(ScopedRecording&&) noexcept;
    ScopedRecording(const ScopedRecording&) = delete;
    ScopedRecording& operator=(const ScopedRecording&) = delete;
    ScopedRecording& operator=(ScopedRecording&&) = delete;

    // Every endpoint made so far, in the order made.
    std::vector<std::shared_ptr<RecordingEndpoint>> endpoints() const;
    std::size_t count() const;
    // The endpoint made last; throws std::logic_error when none was made.
    std::shared_ptr<RecordingEndpoint> last() const;

private:
    struct State;
    ScopedRecording(Setup setup, bool wrap);
    std::shared_ptr<State> state_;
    EndpointFactory previous_;
    bool active_ = false;
};

}  // namespace femm
