#pragma once

#include <string>

// Where the settings file lives: beside the running executable, worked out once.
const std::string& SettingsFilePath();
// Points the window at another settings file; for tests, which must not share one.
void UseSettingsFilePath(std::string path);
