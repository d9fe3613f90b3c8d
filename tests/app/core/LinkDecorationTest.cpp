/*
 * Pins down how addresses are parsed, edited and written back, and how app links get their extra
 * query items. Decoration builds on the URL type: an address is parsed, items describing version,
 * platform, theme and locale are appended, and the result is turned back into text. Parts that
 * aren't edited must keep their exact spelling, so the tests compare whole strings as well as
 * decoded items. Theme and locale come from shared state, which the last test changes between
 * calls.
 */
#include "app/core/LinkDecoration.h"
#include "app/core/AppPreferences.h"
#include "app/core/URLComponents.h"
#include "tests/app/core/StoreTestSupport.h"

using namespace storetest;
using Item = URLComponents::QueryItem;

TEST(URLComponents, ParsedAddressesRebuildUnchanged) {
    // The text must come back byte for byte, without tidying: empty items as in z&&q, a name
    // without an equals sign, a bare question mark, a bracketed host, an explicit port 80 and an
    // escaped slash in the query all stay as written.
    for (const char* url : {
             "https://www.velmora.com/applinks/renew",
             "https://www.velmora.com/applinks/addon-details?addon=dedicated-ip",
             "https://h.example:8443/a%20b/?x=1&y&=z&&q=a+b;c#frag?x",
             "itms-apps://store.example/account/subscriptions",
             "http://[2001:db8::1]:80/",
             "https://h.example?",
             "mailto:someone@example.com",
             "https://user:pw@h.example/p?x=%2F",
         }) {
        const auto parsed = URLComponents::parse(url);
        // An assertion rather than an expectation, because the next line dereferences the result.
        ASSERT_TRUE(parsed) << url;
        EXPECT_EQ(parsed->string(), url);
    }
}

TEST(URLComponents, RejectsWhatIsNotAnAbsoluteURL) {
    // Among the reasons for refusal are a missing scheme, a scheme starting with a digit, a broken
    // or cut-off percent escape, a second hash sign, and raw spaces or non-ASCII bytes that should
    // have been escaped.
    for (const char* url :
         {"", "/relative/path", "www.velmora.com/x", "1http://x.example", "https://h.example/a b",
          "https://h.example/%zz", "https://h.example/%4", "https://h.example/#a#b",
          "https://h.example/\xC3\xA9", "https://h.example/a|b", "https://h.example/[x]",
          " https://h.example", "ht tp://h.example"})
        EXPECT_FALSE(URLComponents::parse(url)) << url;
}

TEST(URLComponents, QueryItemsAreDecodedAndAddedItemsEncoded) {
    auto url = *URLComponents::parse("https://h.example/p?a=1%202&b&c=x+y#f");
    // A plus sign is kept as a plus and not read as a space, and an item without an equals sign
    // has no value at all.
    EXPECT_EQ(*url.queryItems(),
              (std::vector<Item>{{"a", "1 2"}, {"b", std::nullopt}, {"c", "x+y"}}));
    // Only the new item is encoded. Its plus becomes %2B while the plus already in c=x+y stays,
    // and slash and question mark are left alone because a query may hold them.
    url.appendQueryItem({"q", "a&b=c+d;e f/g?h#\xC3\xA9"});
    url.appendQueryItem({"flag", std::nullopt});
    EXPECT_EQ(url.string(), "https://h.example/p?a=1%202&b&c=x+y"
                            "&q=a%26b%3Dc%2Bd%3Be%20f/g?h%23%C3%A9&flag#f");
    EXPECT_EQ(url.queryItems()->back(), (Item{"flag", std::nullopt}));
    EXPECT_EQ((*url.queryItems())[3].value, "a&b=c+d;e f/g?h#\xC3\xA9");

    // An empty list and no list differ: the first leaves a bare question mark in the address, the
    // second removes it.
    url.setQueryItems(std::vector<Item>{});
    EXPECT_EQ(url.string(), "https://h.example/p?#f");
    url.setQueryItems(std::nullopt);
    EXPECT_EQ(url.string(), "https://h.example/p#f");
    EXPECT_EQ(url.queryItems(), std::nullopt);
}

TEST(URLComponents, AppendsPathComponents) {
    auto url = *URLComponents::parse("https://h.example/a?x=1");
    // A slash is put in between and the space is escaped, with the query left behind the longer
    // path.
    url.appendPathComponent("b c");
    url.appendPathComponent("");
    EXPECT_EQ(url.string(), "https://h.example/a/b%20c?x=1");
    auto root = *URLComponents::parse("https://h.example/");
    // The path already ends in a slash, so no second one is added, and the slash inside the
    // component stays a separator.
    root.appendPathComponent("d/e");
    EXPECT_EQ(root.string(), "https://h.example/d/e");
    auto bare = *URLComponents::parse("https://h.example");
    bare.appendPathComponent("f");
    EXPECT_EQ(bare.string(), "https://h.example/f");
}

namespace {
class LinkDecoration : public StoreTest {};
} // namespace

TEST_F(LinkDecoration, AddsTheSevenItemsInOrderAfterExistingOnes) {
    // The order counts here, and the next test also relies on it: theme is at index 5 and locale
    // at index 6.
    const std::vector<Item> common = {{"version", "2.5.0-QA17"},
                                      {"platform", "mac"},
                                      {"utm_medium", "apps"},
                                      {"utm_source", "mac"},
                                      {"utm_campaign", "2.5.0-QA17"},
                                      {"theme", "light"},
                                      {"locale", "en"}};
    const auto plain = appendLinkParameters("https://www.velmora.com/applinks/home");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*URLComponents::parse(*plain)->queryItems(), common);
    EXPECT_EQ(*plain, "https://www.velmora.com/applinks/home?version=2.5.0-QA17&platform=mac"
                      "&utm_medium=apps&utm_source=mac&utm_campaign=2.5.0-QA17&theme=light"
                      "&locale=en");

    // Items with the same name are not replaced. The link's own locale and version stay in front
    // and the added ones follow, which makes nine items.
    const auto withQuery = appendLinkParameters("https://h.example/p?locale=fr&version=1#section");
    ASSERT_TRUE(withQuery);
    const auto parsed = *URLComponents::parse(*withQuery);
    std::vector<Item> expected = {{"locale", "fr"}, {"version", "1"}};
    expected.insert(expected.end(), common.begin(), common.end());
    EXPECT_EQ(*parsed.queryItems(), expected);
    EXPECT_EQ(parsed.percentEncodedPath(), "/p");
    EXPECT_NE(withQuery->find("#section"), std::string::npos);

    EXPECT_EQ(appendLinkParameters("not a url"), std::nullopt);
}

TEST_F(LinkDecoration, ThemeFollowsTheAppearanceProviderAndLocaleTheSettings) {
    // Decorates afresh on each call, so it sees the current provider and settings, and returns the
    // items by value so that they outlive the temporary URL.
    auto decorated = [] {
        return *URLComponents::parse(*appendLinkParameters("https://h.example/"))->queryItems();
    };
    using Appearance = AppearanceProvider::Appearance;
    // A provider that has no appearance to report counts as light.
    const std::pair<std::optional<Appearance>, const char*> table[] = {
        {Appearance::Dark, "dark"}, {Appearance::Light, "light"}, {std::nullopt, "light"}};
    for (const auto& [appearance, theme] : table) {
        AppearanceProvider::install(std::make_shared<FakeAppearanceProvider>(appearance));
        EXPECT_EQ(decorated()[5], (Item{"theme", theme}));
    }

    // An empty table is enough to make German available, so de_AT can settle on de.
    writeStrings("de", "{}");
    ::setenv("LANG", "de_AT.UTF-8", 1);
    EXPECT_EQ(decorated()[6], (Item{"locale", "de"}));
    // The stored preference wins over the environment and is passed on as it is, although this
    // test writes no table for it.
    AppPreferences().setPreferredLanguageCode("pt-BR");
    EXPECT_EQ(decorated()[6], (Item{"locale", "pt-BR"}));
}
