#include "core/infra/femm/recording.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace femm {

RecordingEndpoint::RecordingEndpoint(std::unique_ptr<SolverEndpoint> inner) : inner_(std::move(inner)) {}

void RecordingEndpoint::answer_text(std::string command, std::string reply, Times times) {
    std::lock_guard lock(mutex_);
    text_rules_.push_back({std::move(command), std::move(reply), times});
}

void RecordingEndpoint::answer_name(std::string name, std::string reply, Times times) {
    std::lock_guard lock(mutex_);
    name_rules_.push_back({std::move(name), std::move(reply), times});
}

void RecordingEndpoint::set_default_reply(std::string reply) {
    std::lock_guard lock(mutex_);
    default_reply_ = std::move(reply);
}

bool RecordingEndpoint::take(std::vector<Rule>& rules, std::string_view key, std::string& reply) {
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->key != key) continue;
        reply = it->reply;
        if (it->times == Times::Once) rules.erase(it);
        return true;
    }
    return false;
}

std::string RecordingEndpoint::execute(std::string_view command) {
    std::unique_lock lock(mutex_);
    const std::size_t index = log_.size();
    log_.push_back({std::string(command), {}});
    const std::string_view name = command.substr(0, command.find('('));
    std::string reply;
    if (!take(text_rules_, command, reply) && !take(name_rules_, name, reply)) {
        if (inner_) {
            SolverEndpoint* inner = inner_.get();
            lock.unlock();
            reply = inner->execute(command);  // a throw leaves the command recorded, unanswered
            lock.lock();
        } else {
            reply = default_reply_;
        }
    }
    log_[index].reply = reply;
    return reply;
}

std::vector<std::string> RecordingEndpoint::commands() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(log_.size());
    for (const auto& e : log_) out.push_back(e.command);
    return out;
}

std::vector<Exchange> RecordingEndpoint::exchanges() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void RecordingEndpoint::clear() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

void RecordingEndpoint::release_inner() {
    std::unique_ptr<SolverEndpoint> inner;
    {
        std::lock_guard lock(mutex_);
        inner = std::move(inner_);
    }
}

ReplayEndpoint::ReplayEndpoint(std::vector<Exchange> transcript) : transcript_(std::move(transcript)) {}

std::string ReplayEndpoint::execute(std::string_view command) {
    std::lock_guard lock(mutex_);
    const std::size_t n = next_ + 1;
    if (next_ >= transcript_.size())
        throw std::runtime_error("replay: command " + std::to_string(n) + " '" + std::string(command) +
                                 "' comes after the end of the transcript (" +
                                 std::to_string(transcript_.size()) + " commands)");
    const Exchange& e = transcript_[next_];
    if (e.command != command)
        throw std::runtime_error("replay: command " + std::to_string(n) + " differs: the transcript has '" +
                                 e.command + "', the run sent '" + std::string(command) + "'");
    ++next_;
    return e.reply;
}

std::size_t ReplayEndpoint::position() const {
    std::lock_guard lock(mutex_);
    return next_;
}

bool ReplayEndpoint::finished() const {
    std::lock_guard lock(mutex_);
    return next_ == transcript_.size();
}

namespace {

constexpr std::string_view kTranscriptHeader = "# solver transcript v1";

std::string escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string unescape(std::string_view s, const std::string& path, std::size_t line) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) throw std::runtime_error(path + ":" + std::to_string(line) + ": broken escape");
        if (s[i] == '\\') out += '\\';
        else if (s[i] == 'n') out += '\n';
        else if (s[i] == 'r') out += '\r';
        else throw std::runtime_error(path + ":" + std::to_string(line) + ": broken escape");
    }
    return out;
}

void write_all(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void save_command_file(const std::string& path, const std::vector<std::string>& commands) {
    std::string text;
    for (const auto& c : commands) {
        if (c.find_first_of("\r\n") != std::string::npos)
            throw std::runtime_error("command holds a line break and cannot go into a command file: " + escape(c));
        text += c;
        text += '\n';
    }
    write_all(path, text);
}

void save_transcript(const std::string& path, const std::vector<Exchange>& exchanges) {
    std::string text(kTranscriptHeader);
    text += '\n';
    for (const auto& e : exchanges) {
        text += "> " + escape(e.command) + '\n';
        text += "< " + escape(e.reply) + '\n';
    }
    write_all(path, text);
}

std::vector<Exchange> load_transcript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string line;
    std::size_t n = 1;
    if (!std::getline(in, line) || line != kTranscriptHeader)
        throw std::runtime_error(path + ": not a solver transcript");
    std::vector<Exchange> out;
    bool want_reply = false;
    while (std::getline(in, line)) {
        ++n;
        if (line.size() < 2 || line[1] != ' ' || line[0] != (want_reply ? '<' : '>'))
            throw std::runtime_error(path + ":" + std::to_string(n) + ": expected a " +
                                     (want_reply ? "reply" : "command") + " line");
        std::string text = unescape(std::string_view(line).substr(2), path, n);
        if (want_reply) out.back().reply = std::move(text);
        else out.push_back({std::move(text), {}});
        want_reply = !want_reply;
    }
    if (want_reply) throw std::runtime_error(path + ": the last command has no reply");
    return out;
}

struct ScopedRecording::State {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<RecordingEndpoint>> endpoints;
};

namespace {
// What a connection owns: it ends the wrapped engine when released, while the record
// stays with the ScopedRecording.
class Forwarder : public SolverEndpoint {
public:
    explicit Forwarder(std::shared_ptr<RecordingEndpoint> r) : r_(std::move(r)) {}
    ~Forwarder() override { r_->release_inner(); }
    std::string execute(std::string_view command) override { return r_->execute(command); }

private:
    std::shared_ptr<RecordingEndpoint> r_;
};
}  // namespace

ScopedRecording::ScopedRecording(Setup setup) : ScopedRecording(std::move(setup), false) {}

ScopedRecording ScopedRecording::wrapping_previous(Setup setup) { return ScopedRecording(std::move(setup), true); }

ScopedRecording::ScopedRecording(Setup setup, bool wrap) : state_(std::make_shared<State>()) {
    EndpointFactory inner_factory = wrap ? endpoint_factory() : EndpointFactory{};
    if (wrap && !inner_factory) throw std::logic_error("no solver factory is installed to record");
    std::weak_ptr<State> weak = state_;
    previous_ = set_endpoint_factory([weak, setup, inner_factory](bool shown) -> std::unique_ptr<SolverEndpoint> {
        auto state = weak.lock();
        if (!state) throw std::runtime_error("the recording connection factory has ended");
        auto rec = inner_factory ? std::make_shared<RecordingEndpoint>(inner_factory(shown))
                                 : std::make_shared<RecordingEndpoint>();
        rec->set_shown(shown);
        if (setup) setup(*rec);
        {
            std::lock_guard lock(state->mutex);
            state->endpoints.push_back(rec);
        }
        return std::make_unique<Forwarder>(rec);
    });
    active_ = true;
}

ScopedRecording::ScopedRecording(ScopedRecording&& other) noexcept
    : state_(std::move(other.state_)), previous_(std::move(other.previous_)), active_(other.active_) {
    other.active_ = false;
}

ScopedRecording::~ScopedRecording() {
    if (active_) set_endpoint_factory(std::move(previous_));
}

std::vector<std::shared_ptr<RecordingEndpoint>> ScopedRecording::endpoints() const {
    std::lock_guard lock(state_->mutex);
    return state_->endpoints;
}

std::size_t ScopedRecording::count() const {
    std::lock_guard lock(state_->mutex);
    return state_->endpoints.size();
}

std::shared_ptr<RecordingEndpoint> ScopedRecording::last() const {
    std::lock_guard lock(state_->mutex);
    if (state_->endpoints.empty()) throw std::logic_error("no recording connection was opened");
    return state_->endpoints.back();
}

}  // namespace femm
