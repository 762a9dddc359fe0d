#pragma once
// A solver connection whose replies a test computes from each command text, while every
// command is kept in order. It stands in for the engine behind openfemm() on any thread
// while the object lives.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/infra/femm/femm.hpp"

namespace im_test {

class ScriptedSolver {
public:
    using Answer = std::function<std::string(const std::string& command)>;

    explicit ScriptedSolver(Answer answer = {}) : state_(std::make_shared<State>()) {
        state_->answer = std::move(answer);
        previous_ = femm::set_endpoint_factory([s = state_](bool) -> std::unique_ptr<femm::SolverEndpoint> {
            std::lock_guard lock(s->mutex);
            ++s->opened;
            return std::make_unique<Endpoint>(s);
        });
    }
    ~ScriptedSolver() {
        if (femm::default_client().is_open()) femm::closefemm();
        femm::set_endpoint_factory(previous_);
    }
    ScriptedSolver(const ScriptedSolver&) = delete;
    ScriptedSolver& operator=(const ScriptedSolver&) = delete;

    std::vector<std::string> commands() const {
        std::lock_guard lock(state_->mutex);
        return state_->log;
    }
    // The commands whose text starts with `prefix`.
    std::vector<std::string> starting(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& c : commands())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    int opened() const {
        std::lock_guard lock(state_->mutex);
        return state_->opened;
    }

private:
    struct State {
        std::mutex mutex;
        Answer answer;
        std::vector<std::string> log;
        int opened = 0;
    };
    class Endpoint : public femm::SolverEndpoint {
    public:
        explicit Endpoint(std::shared_ptr<State> s) : s_(std::move(s)) {}
        std::string execute(std::string_view command) override {
            Answer answer;
            {
                std::lock_guard lock(s_->mutex);
                s_->log.emplace_back(command);
                answer = s_->answer;
            }
            return answer ? answer(std::string(command)) : std::string();
        }

    private:
        std::shared_ptr<State> s_;
    };

    std::shared_ptr<State> state_;
    femm::EndpointFactory previous_;
};

}  // namespace im_test
