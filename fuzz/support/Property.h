#pragma once

#include <string_view>

namespace fuzzsupport {

// Checks a property that holds for every input (a value that was read can be written and read
// back, ...). A violation prints it and aborts, as a sanitizer report does, so the fuzzer keeps
// the input and the replay fails on it.
void require(bool holds, std::string_view property);

} // namespace fuzzsupport
