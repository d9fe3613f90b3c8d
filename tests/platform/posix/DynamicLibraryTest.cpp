// Libraries opened at run time: symbols resolve from a library that is there; a missing library
// or symbol gives nothing and says why.
#include "platform/posix/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(DynamicLibraryTest, ResolvesWhatIsThereAndSaysWhyNot) {
    const platform::DynamicLibrary libc("libc.so.6");
    ASSERT_TRUE(libc.loaded()) << libc.error();
    decltype(&::strlen) length = nullptr;
    ASSERT_TRUE(libc.resolve("strlen", length));
    EXPECT_EQ(length("four"), 4u);

    decltype(&::strlen) missing = &::strlen;
    EXPECT_FALSE(libc.resolve("no_such_symbol_here", missing));
    EXPECT_EQ(missing, nullptr);
    EXPECT_NE(libc.error().find("no_such_symbol_here"), std::string::npos);

    const platform::DynamicLibrary absent("libno-such-library.so.0");
    EXPECT_FALSE(absent.loaded());
    EXPECT_FALSE(absent.error().empty());
    EXPECT_FALSE(absent.resolve("strlen", length));
    EXPECT_EQ(length, nullptr);
}

} // namespace
