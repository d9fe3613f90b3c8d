/*
 * Checks how the list of dislike reasons is kept in a file of the user's own, which is seeded from
 * a bundled resource when it is absent. Tests write either the bundled seed or the user's file,
 * call the loader or the saver, and then compare the decoded reasons, the raw file and the reports
 * collected by the hub. Loading tells no list (an empty optional) from a list without entries, and
 * a failure shows up as one report.
 */
#include "app/cloud/DislikeReasoner.h"
#include "tests/app/cloud/CloudTestSupport.h"

#include <fstream>

using namespace cloudtest;
namespace fs = std::filesystem;
using Reason = DislikeReasoner::Reason;

namespace {

// The second entry has an unknown key, "extra", which decoding must pass over.
const std::string seed =
    R"([{"title": "Slow", "subtitle": "s", "placeholder": "p", "isReasonRequired": false,
         "action": "switch_server"},
        {"title": "Other", "subtitle": "", "placeholder": "", "isReasonRequired": true,
         "action": "default", "extra": "ignored"}])";

// What the seed above decodes to, in the same order.
const std::vector<Reason> seeded = {{"Slow", "s", "p", false, Reason::Action::SwitchServer},
                                    {"Other", "", "", true, Reason::Action::Default}};

class ReasonsFileTest : public CloudTest {
protected:
    // Writes the bundled resource, which is consulted only while the user's file is missing.
    void writeSeed(const std::string& content) {
        std::ofstream(resources.path() / "DislikeReasons.json") << content;
    }
    // Writes the user's file directly, bypassing the seeding. The folder is made first because a
    // fresh test has none and the stream would not create it.
    void writeFile(const std::string& content) {
        fs::create_directories(DislikeReasoner::fileURL().parent_path());
        std::ofstream(DislikeReasoner::fileURL()) << content;
    }
    std::string fileContent() { return testsupport::readFile(DislikeReasoner::fileURL()); }
};

} // namespace

TEST_F(ReasonsFileTest, AFreshInstallIsSeededFromTheBundleIntoANewFolder) {
    ASSERT_FALSE(fs::exists(DislikeReasoner::fileURL().parent_path()));
    writeSeed(seed);
    EXPECT_EQ(DislikeReasoner::loadReasons(), seeded);
    // The seed is copied as text, not encoded anew: the copy still has its spacing and the "extra"
    // key.
    EXPECT_EQ(fileContent(), seed);
    writeSeed("[]"); // the copy is read from now on
    EXPECT_EQ(DislikeReasoner::loadReasons(), seeded);
    EXPECT_TRUE(hub->reports.empty());
}

// Having neither file is not treated as an error, so nothing is reported and no empty file is left
// behind.
TEST_F(ReasonsFileTest, NoFileAndNoSeedGivesNothingUnreported) {
    EXPECT_FALSE(DislikeReasoner::loadReasons());
    EXPECT_TRUE(hub->reports.empty());
    EXPECT_FALSE(fs::exists(DislikeReasoner::fileURL()));
}

TEST_F(ReasonsFileTest, DecodingIsStrictAndAFailureKeepsTheFile) {
    // The fields shared by the cases; each adds its own "isReasonRequired" and "action", or leaves
    // one out.
    const std::string reason = R"("title": "t", "subtitle": "s", "placeholder": "p")";
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"the document's wrapper", R"({"reasons": []})"},
        {"an action in other letter case",
         "[{" + reason + R"(, "isReasonRequired": false, "action": "Switch_Server"}])"},
        {"an unknown action", "[{" + reason + R"(, "isReasonRequired": false, "action": "x"}])"},
        {"no isReasonRequired", "[{" + reason + R"(, "action": "skip"}])"},
        {"a text for a Boolean", "[{" + reason + R"(, "isReasonRequired": "true", "action": "skip"}])"},
        {"a null title", R"([{"title": null, "subtitle": "s", "placeholder": "p",
                              "isReasonRequired": true, "action": "skip"}])"},
        {"not JSON", "[{"},
    };
    for (const auto& [name, content] : bad) {
        writeFile(content);
        // Cleared for each case, so the count of one below belongs to this content alone.
        hub->reports.clear();
        EXPECT_FALSE(DislikeReasoner::loadReasons()) << name;
        EXPECT_EQ(hub->reports.size(), 1u) << name;
        EXPECT_EQ(fileContent(), content) << name;
    }
    // The same fields with valid values do load, which shows that the cases above failed for their
    // one deviation.
    writeFile("[{" + reason + R"(, "isReasonRequired": true, "action": "skip"}])");
    EXPECT_EQ(DislikeReasoner::loadReasons(),
              (std::vector<Reason>{{"t", "s", "p", true, Reason::Action::Skip}}));
}

TEST_F(ReasonsFileTest, SavingReplacesTheFileAndAnEmptyListStaysAList) {
    DislikeReasoner::saveReasons(seeded); // the folder does not exist yet
    EXPECT_EQ(DislikeReasoner::loadReasons(), seeded);
    DislikeReasoner::saveReasons({});
    EXPECT_EQ(fileContent(), "[]");
    // A saved empty list loads as a list with no entries, unlike the missing file, which gives no
    // list.
    EXPECT_EQ(DislikeReasoner::loadReasons(), std::vector<Reason>{});
    EXPECT_TRUE(hub->reports.empty());
}

TEST_F(ReasonsFileTest, AFailedWriteIsReportedAndLeavesWhatWasThere) {
    writeFile(seed);
    // A folder in the file's place makes the replacement fail.
    fs::remove(DislikeReasoner::fileURL());
    // The child keeps the folder from being empty, so it cannot simply be removed to make way for
    // the file.
    fs::create_directories(DislikeReasoner::fileURL() / "blocker");
    DislikeReasoner::saveReasons(seeded);
    ASSERT_EQ(hub->reports.size(), 1u);
    EXPECT_TRUE(fs::is_directory(DislikeReasoner::fileURL()));

    // A seed that cannot be copied is reported too.
    writeSeed(seed);
    // Drops the report of the failed save, so that the count at the end is the seeding's own.
    hub->reports.clear();
    fs::remove_all(DislikeReasoner::fileURL());
    const auto folder = DislikeReasoner::fileURL().parent_path();
    fs::remove_all(folder);
    // With a regular file at the folder's path, the folder cannot be created and the seed has
    // nowhere to go.
    std::ofstream(folder) << "a file where the folder should be";
    EXPECT_FALSE(DislikeReasoner::loadReasons());
    EXPECT_EQ(hub->reports.size(), 1u);
}
