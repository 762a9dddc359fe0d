/*
 * Runs a piece of work on its own thread while a local event loop keeps the window responsive, and
 * returns only once that thread has ended. The worker writes the outcome into a local result, and
 * an atomic flag carries Cancel across to it.
 */
#include "app/cad/background_task.hpp"

#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <memory>

#include "core/dxf/import_limits.hpp"

namespace cad {

BackgroundRun run_in_background(QWidget* parent, const QString& title, const QString& label,
                                const std::function<void()>& work, const std::function<void()>& on_cancel) {
    BackgroundRun out;
    std::atomic<bool> cancel{false};
    std::unique_ptr<QThread> worker(QThread::create([&out, &cancel, &work] {
        const dxf::ImportCancelScope scope(cancel);
        try {
            work();
        } catch (const dxf::DxfImportCancelled&) {
            out.cancelled = true;
        } catch (...) {
            // An exception leaving the thread would end the program, so it is kept for the caller.
            out.error = std::current_exception();
        }
    }));

    QProgressDialog progress(label, "Cancel", 0, 0, parent);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    // Shown only when the work takes a while; the timer starts again from the first value.
    progress.setValue(0);
    progress.setMinimumDuration(300);
    // The dialog stays up until the thread has stopped; Cancel only asks it to.
    QObject::disconnect(&progress, &QProgressDialog::canceled, &progress, &QProgressDialog::cancel);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&progress, &cancel, &on_cancel] {
        // Only the first Cancel gets past this, so on_cancel runs at most once.
        if (cancel.exchange(true)) return;
        progress.setLabelText(QString::fromUtf8("Cancelling…"));
        if (auto* b = progress.findChild<QPushButton*>()) b->setEnabled(false);
        if (on_cancel) on_cancel();
    });
    QEventLoop loop;
    // Connected before the start, so that even very short work ends the loop.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    // The worker has stopped, so its result can be changed here without a lock.
    if (cancel) {
        out.cancelled = true;
        out.error = nullptr;
    }
    return out;
}

}  // namespace cad
