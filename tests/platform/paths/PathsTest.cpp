#include "platform/paths/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

// A test process makes nothing in the real home of whoever runs it: a lookup that would land
// there (HOME unset, or naming the user database's home) ends the process first, saying so.
TEST(PathsDeathTest, ALookupInTheRealHomeEndsATestProcessFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const passwd* user = ::getpwuid(::geteuid());
    if (!user || !user->pw_dir || !*user->pw_dir)
        GTEST_SKIP() << "this user has no home in the user database";
    const std::string realHome = user->pw_dir;
    const struct {
        const char* what;
        std::optional<std::string> home;
    } rows[] = {{"HOME unset", std::nullopt}, {"HOME naming the real home", realHome}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_DEATH(
            {
                if (row.home)
                    ::setenv("HOME", row.home->c_str(), 1);
                else
                    ::unsetenv("HOME");
                ::unsetenv("XDG_CONFIG_HOME");
                platform::Paths::applicationConfigDir();
            },
            "looked up a folder in the real home " + realHome + " HOME=");
    }
}

} // namespace
