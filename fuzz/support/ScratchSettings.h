#pragma once

#include "platform/defaults/UserDefaults.h"

#include <functional>
#include <string>

namespace fuzzsupport {

// The user defaults of a fuzz target: a database in the scratch folder. The first call also
// points the process's home and settings folders (HOME, XDG_*) into the scratch folder and
// installs an in-memory keychain for the stores' secrets.
platform::UserDefaults& scratchDefaults();

// The key under which `write` stores its value in the scratch defaults: the one key it adds.
// Throws when it adds none or several.
std::string keyWrittenBy(const std::function<void()>& write);

} // namespace fuzzsupport
