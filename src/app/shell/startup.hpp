#pragma once
// The program's start: worker check, logging, working folder, banner, error handlers,
// application object, main window, event loop. Shared by main() and test launchers.
#include <functional>

class MainWindow;
class PageFactory;

struct StartupHooks {
    PageFactory* pages = nullptr;                    // null: the program's own pages
    std::function<void(MainWindow&)> after_show;     // runs once the window is shown
};

// The banner's five lines, without line ends.
const char* const* startup_banner();

int run_application(int argc, char** argv, const StartupHooks& hooks = {});
