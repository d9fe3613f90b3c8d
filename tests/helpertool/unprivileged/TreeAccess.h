#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace helpertest {

class ThrowawayUser;

// Lets a throwaway user reach the source and build trees whose files the test programs name by
// their absolute paths (the programs themselves, their signatures and libraries, the fixtures).
// Where a folder above a tree is closed to other users (a clone under a 0700 home), this
// process moves into a private mount namespace, which the processes it starts later share: each
// closed folder is covered there by an empty one that everyone may search, with the trees
// mounted back at their own paths. Nothing changes outside that namespace, and it goes with the
// process. Returns why the user still cannot read a tree or run a program; nothing once it can.
std::optional<std::string> openTreesTo(const ThrowawayUser& user,
                                       const std::vector<std::filesystem::path>& trees,
                                       const std::vector<std::filesystem::path>& programs);

} // namespace helpertest
