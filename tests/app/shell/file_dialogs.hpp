#pragma once
// The dialog answering helper lives in tests/support/ for every area; this path still reaches it.
#include "support/file_dialogs.hpp"
