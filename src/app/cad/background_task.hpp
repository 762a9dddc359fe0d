#pragma once
// The wizard's long steps (reading a drawing, measuring slot templates, building the model
// at Finish) run on a thread of their own behind a progress dialog, so the window never
// freezes and Cancel stops them.
#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace cad {

struct BackgroundRun {
    bool cancelled = false;
    std::exception_ptr error;  // what `work` threw, unless it was cancelled
};

// Runs `work` on a new thread behind a window-modal, busy progress dialog of `parent`
// titled `title` and showing `label`, which appears once the work takes a while. Cancel
// asks the work to stop: it sets the flag the DXF back end polls on that thread
// (dxf::check_import_cancel) and calls `on_cancel` on this thread; the dialog stays until
// the thread has ended. A work that ends after a Cancel counts as cancelled whatever it did.
BackgroundRun run_in_background(QWidget* parent, const QString& title, const QString& label,
                                const std::function<void()>& work, const std::function<void()>& on_cancel = {});

}  // namespace cad
