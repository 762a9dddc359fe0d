#include "app/shell/main_window.hpp"

// The menu bar (File, Display, Tools, Help) and the theme actions it stores in
// _light_action and _dark_action are built here by the menus' own code; until then the
// window has no menu bar.
void MainWindow::_create_menu_bar() {}
