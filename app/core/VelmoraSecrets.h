#pragma once

#include <string>

// Picks secrets that depend on the build channel.
class VelmoraSecrets {
public:
    // The analytics project token of this build's "Release Code" (exact, case-sensitive match of
    // DEV, QA, BETA or PRODUCTION; any other code takes the alpha token).
    static std::string analyticsToken();
};
