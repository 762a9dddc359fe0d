#pragma once
// One engine session: the far end of a solver connection. Takes one command text,
// gives back one reply text ("" for no value, "[...]" for values, "e..." for errors).
//
// A session holds every document opened or created in it (none is dropped before the
// session ends): pre-processor models, one of them active, and post-processor
// solutions, one of them active. Sessions share no mutable state, so several can run
// in one process, one per thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fem/model/document.hpp"

namespace fem {

namespace view { struct ViewState; }

// Base of a post-processor document (a loaded solution). The solver side derives its
// solution type from it and downcasts what active_post() returns.
struct PostDocument {
    virtual ~PostDocument() = default;
    // The model whose mi_loadsolution produced it (nullptr after open("x.ans")).
    const model::Document* loaded_by = nullptr;
};

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::string execute(std::string_view command);

    // --- for command handlers ---------------------------------------------------
    // The active model; throws interp::CommandError when there is none.
    model::Document& document();
    model::Document* document_or_null() { return active_doc_; }
    // Adds a document and makes it the active model.
    model::Document& add_document(std::unique_ptr<model::Document> doc);
    const std::vector<std::unique_ptr<model::Document>>& documents() const { return docs_; }

    // The active solution; throws interp::CommandError when there is none.
    PostDocument& post();
    PostDocument* post_or_null() { return active_post_; }
    // Adds a solution and makes it active. When it has loaded_by set, the solution
    // that model loaded before is dropped (views do not pile up).
    PostDocument& add_post(std::unique_ptr<PostDocument> post);
    // Closes the active solution (no-op without one).
    void close_post();

    // Relative paths resolve against the session's current folder; the process's
    // current folder is never changed.
    std::filesystem::path resolve(std::string_view path) const;
    const std::filesystem::path& current_directory() const { return cwd_; }
    void set_current_directory(std::filesystem::path p) { cwd_ = std::move(p); }

    // Warning channel: lines "[fem] warning: <text>" on standard error by default.
    void warn(std::string_view text);
    void set_warning_sink(std::function<void(std::string_view line)> sink) { sink_ = std::move(sink); }

    // View size in pixels for the viewer and bitmaps (main_resize).
    int view_width = 800;
    int view_height = 600;
    // Zoom windows and plot settings of the view commands (fem/view), made on first use.
    std::shared_ptr<view::ViewState> view_state;
    // Called after every command with its text and reply. A shown session's viewer
    // follows the session through it; the engine itself has no window.
    std::function<void(Session&, std::string_view command, std::string_view reply)> on_command;

private:
    std::string run(std::string_view command);
    std::vector<std::unique_ptr<model::Document>> docs_;
    model::Document* active_doc_ = nullptr;
    std::vector<std::unique_ptr<PostDocument>> posts_;
    PostDocument* active_post_ = nullptr;
    std::filesystem::path cwd_;
    std::function<void(std::string_view)> sink_;
};

}  // namespace fem
