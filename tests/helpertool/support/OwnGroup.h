#pragma once

#include <string>

namespace helpertest {

// The primary group of the user the test runs as, by name, as the group database lists it (the
// helper judges membership from there, not from the process's groups). A helper daemon started
// for the test's own user serves it, and a helper client set up for that user names it as the
// helper's group, so the test's own programs are served whether or not that user is root or in
// the installed helper's group. Throws when the user or its group has no entry.
std::string ownPrimaryGroup();

} // namespace helpertest
