// Each system's rule for the folder that holds its users' configuration
// folders, from the environment's values (null when unset): portable, so
// that one table checks both.
#pragma once
#include <string>

// The freedesktop rule: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config when $HOME is one; a relative or empty value counts as unset.
// Without a separator at the end ("/" gives ""); empty when neither names one.
std::string XdgConfigHome(const char* xdg_config_home, const char* home);
// Windows: %APPDATA%, without a backslash at the end; empty when unset or empty.
std::string AppDataConfigHome(const char* appdata);
