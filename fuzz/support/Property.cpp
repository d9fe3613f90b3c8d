/*
 * Ends the process with SIGABRT on a broken property; the length-bounded format prints views that
 * have no terminator.
 */
#include "fuzz/support/Property.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

void require(bool holds, std::string_view property) {
    if (holds)
        return;
    std::fprintf(stderr, "fuzz: property violated: %.*s\n", int(property.size()), property.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzzsupport
