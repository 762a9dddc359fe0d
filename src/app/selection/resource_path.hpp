#pragma once
// Files shipped beside the executable (the window icon, the page pictures).
#include <QString>
#include <initializer_list>

// The resource folder joined with `parts` in order; the file system is not consulted.
QString resource_path(std::initializer_list<QString> parts = {});

// Points the lookup at another folder (tests); an empty text restores the executable's folder.
void set_resource_base(const QString& folder);
