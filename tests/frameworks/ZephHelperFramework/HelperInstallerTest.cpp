/*
 * Installs a signed helper into a temporary root folder and checks what lands there, what is
 * refused and with which error code, and what uninstalling takes away again. The fixture builds
 * the root and the source folder; a test then alters the source, or places a packaged helper under
 * the root, and calls the installer with the shared layout, which names both folders. An empty
 * result from the installer means success, so a passing installation reads as a false error. The
 * tests need root and are skipped without it.
 */
#include "frameworks/ZephHelperFramework/HelperInstaller.h"
#include "frameworks/ZephHelperFramework/HelperLocations.h"
#include "frameworks/ZephHelperFramework/HelperUnits.h"
#include "helpertool/HelperInfo.h"
#include "platform/codesign/CodeSignature.h"
#include "platform/codesign/SigningKey.h"
#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/helpertool/support/ThrowawayAccounts.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::HasSubstr;
using zephhelper::HelperInstaller;

namespace {

// Serves as the helper's file name, as the stem of its units and as the identifier it is signed
// under. The built helper must carry this name too, since SetUp copies it under its own file name
// and the tests then look for it as source / id.
const std::string id = HelperInfo::CFBundleIdentifier;

// A root folder with its own account files, and a source folder holding a copy of the built
// helper and its signature (and units that say something else, which are never installed).
class HelperInstallerTest : public testing::Test {
protected:
    // One test also calls this by hand to start over. The copies below do not overwrite, so the
    // source folder has to be emptied before a second call.
    void SetUp() override {
        // Skipping during SetUp keeps the test body from running at all, so no test sees a
        // half-built layout.
        if (::geteuid() != 0)
            GTEST_SKIP() << "installing needs root";
        fs::create_directories(root / "etc");
        std::ofstream(root / "etc/passwd") << "someone:x:1234:1234::/nonexistent:/bin/false\n";
        std::ofstream(root / "etc/group") << "someone:x:1234:\n";
        fs::create_directories(source.path());
        // The signature is looked up by the helper's path, so both files keep their names and stay
        // side by side.
        for (const auto& file :
             {helpertest::helperExecutable(),
              platform::codesign::signatureFileFor(helpertest::helperExecutable())})
            fs::copy_file(file, source / file.filename().string());
        // Its ExecStart differs from the installer's own template, so copying this unit instead of
        // writing the template would fail the comparison in the first test.
        std::ofstream(source / (id + ".service")) << "[Service]\nExecStart=/tmp/anything\n";
        layout.sourceDir = source.path();
        layout.root = root.path();
    }

    fs::path installed() const { return HelperInstaller::helperPath(root.path()); }
    fs::path unit(const std::string& suffix) const {
        return HelperInstaller::unitDirectory(root.path()) / (id + suffix);
    }
    // This link in sockets.target.wants is what enables the socket for systemd: the target pulls
    // in the units linked there.
    fs::path wantedSocket() const {
        return HelperInstaller::unitDirectory(root.path()) / "sockets.target.wants" /
               (id + ".socket");
    }

    testsupport::TempDir root{"helper-root"};
    testsupport::TempDir source{"helper-source"};
    HelperInstaller::Layout layout;
};

} // namespace

TEST_F(HelperInstallerTest, InstallsTheSignedHelperAndUnitsFromItsOwnTemplates) {
    const auto error = HelperInstaller::install(layout);
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(testsupport::readFile(installed()),
              testsupport::readFile(helpertest::helperExecutable()));
    // The mask keeps the nine read, write and execute bits and leaves out setuid, setgid and
    // sticky.
    EXPECT_EQ(fs::status(installed()).permissions() & fs::perms::all, fs::perms(0755));
    // Equal signers at both paths show that the signature came along with the helper and still
    // fits it there.
    EXPECT_EQ(helpertest::validSigners(installed()),
              helpertest::validSigners(helpertest::helperExecutable()));
    EXPECT_EQ(testsupport::readFile(unit(".socket")), zephhelper::units::socket);
    EXPECT_EQ(testsupport::readFile(unit(".service")), zephhelper::units::service);
    // The newline in the expected text makes the line end right after the path, so a longer path
    // or added arguments would not match.
    EXPECT_THAT(
        zephhelper::units::service,
        HasSubstr(std::string("ExecStart=") + zephhelper::locations::installedHelperPath + "\n"));
    // Asks about the link itself. Its target is an absolute path without the temporary root, so
    // following it would look at the running system instead.
    EXPECT_TRUE(fs::is_symlink(wantedSocket()));
    // The installer's own copy must not be taken for the Debian package's.
    EXPECT_FALSE(HelperInstaller::packageInstalled(root.path()));
}

// Nothing is installed from a source that is not signed like the installer, whose helper
// changed after it was signed, or that someone besides root and the user who asked can change.
TEST_F(HelperInstallerTest, RefusesASourceItCannotTrust) {
    const helpertest::ThrowawayUser other;
    // One way to spoil a good source, with the expected error code and a part of the message. In
    // the rows, 1 goes with a missing signature file, 4 with ownership, permissions or a link, and
    // 5 with a signature that does not fit.
    struct Row {
        const char* what;
        std::function<void()> change;
        int code;
        std::string says;
    };
    const fs::path helper = source / id;
    const fs::path signature = platform::codesign::signatureFileFor(helper);
    const std::vector<Row> rows = {
        {"an unsigned helper", [&] { fs::remove(signature); }, 1, ".sig"},
        {"a helper signed with another key",
         [&] {
             // The identifier and version are the right ones and the signature is freshly made, so
             // the key is the only thing wrong.
             ASSERT_FALSE(platform::codesign::signExecutable(
                 helper, platform::codesign::SigningKey::generate(), id, PROJECT_VERSION));
         },
         5, "not signed like its installer"},
        {"another program signed like the installer",
         [&] {
             // The program and its signature are replaced together, so they still match each other
             // and only the identifier differs. Overwriting has to be asked for because SetUp has
             // already put files there.
             fs::copy_file(helpertest::helperctlExecutable(), helper,
                           fs::copy_options::overwrite_existing);
             fs::copy_file(platform::codesign::signatureFileFor(helpertest::helperctlExecutable()),
                           signature, fs::copy_options::overwrite_existing);
         },
         5, "is signed as com.velmora.app.mac.helperctl, not as the helper " + id},
        {"a helper changed after it was signed",
         [&] { std::ofstream(helper, std::ios::app) << 'x'; }, 5, "does not match"},
        {"a malformed signature", [&] { std::ofstream(signature) << "velmora-code-signature 2\n"; },
         5, "malformed signature"},
        {"a source folder owned by another user",
         [&] { ASSERT_EQ(::chown(source.path().c_str(), other.uid(), other.gid()), 0); }, 4,
         "belongs to another user"},
        {"a helper owned by another user",
         [&] { ASSERT_EQ(::chown(helper.c_str(), other.uid(), other.gid()), 0); }, 4,
         "belongs to another user"},
        {"a world-writable source folder",
         [&] { ASSERT_EQ(::chmod(source.path().c_str(), 0777), 0); }, 4, "writable by every user"},
        {"a helper that is a link",
         [&] {
             // The link leads to the genuine helper and the signature stays in place, so being a
             // link is the only reason to refuse it.
             fs::rename(helper, source / "real");
             fs::create_symlink(source / "real", helper);
         },
         4, "is a link"},
    };
    for (const auto& row : rows) {
        // Both folders go before each row, or the owner, mode or spoiled files of the row before
        // would decide this one's result.
        fs::remove_all(source.path());
        fs::remove_all(root.path());
        SetUp();
        row.change();
        const auto error = HelperInstaller::install(layout);
        ASSERT_TRUE(error) << row.what;
        EXPECT_EQ(error->domain, "HelperInstaller");
        EXPECT_EQ(error->code, row.code) << row.what << ": " << error->message;
        EXPECT_THAT(error->message, HasSubstr(row.says)) << row.what;
        // A refusal must come before anything is written, so neither the helper nor its service
        // unit may exist.
        EXPECT_FALSE(fs::exists(installed())) << row.what;
        EXPECT_FALSE(fs::exists(unit(".service"))) << row.what;
    }

    // A source of the user who asked for the installation is that user's to give.
    fs::remove_all(source.path());
    fs::remove_all(root.path());
    SetUp();
    // The same change of owner is refused with code 4 in the rows above; naming that user as
    // sourceOwner is what makes it acceptable. The signature file still belongs to root, so both
    // owners are accepted side by side.
    ASSERT_EQ(::chown(source.path().c_str(), other.uid(), other.gid()), 0);
    ASSERT_EQ(::chown((source / id).c_str(), other.uid(), other.gid()), 0);
    layout.sourceOwner = other.uid();
    const auto error = HelperInstaller::install(layout);
    EXPECT_FALSE(error) << error->message;
    EXPECT_TRUE(fs::is_regular_file(installed()));
}

// A helper of an older package than one installed, by an earlier installation or by the Debian
// package (whose units the installed ones would shadow), is not put in its place: it may lack
// what the newer one mended.
TEST_F(HelperInstallerTest, RefusesAHelperOfAnOlderPackageThanOneInstalled) {
    // The installer only accepts a helper signed like itself, so signing again with the build's
    // key leaves the version as the only difference.
    const auto key = platform::codesign::SigningKey::load(SIGNING_KEY);
    ASSERT_TRUE(key) << "the build signs with " << SIGNING_KEY;
    const fs::path helper = source / id;
    const auto signAs = [&](const std::string& version) {
        ASSERT_FALSE(platform::codesign::signExecutable(helper, *key, id, version));
    };
    // The leading slash has to go: joining an absolute path in std::filesystem drops the left
    // side, which would lead out of the temporary root.
    const fs::path packaged =
        root / fs::path(zephhelper::locations::packagedHelperPath).relative_path();

    // Compared as text, 4.9.99 would come after 4.10; compared number by number, 9 is less than 10
    // and it is older.
    signAs("4.10");
    ASSERT_FALSE(HelperInstaller::install(layout));
    // The version is part of what is signed, so an unchanged signature file shows that a refused
    // installation left the earlier one alone.
    const std::string installedSignature =
        testsupport::readFile(platform::codesign::signatureFileFor(installed()));
    for (const std::string version : {"4.9.99", "3"}) {
        signAs(version);
        const auto error = HelperInstaller::install(layout);
        ASSERT_TRUE(error) << version;
        EXPECT_EQ(error->code, 6) << error->message;
        EXPECT_EQ(error->message, "the helper in " + source.path().string() + " is of version " +
                                      version + ", older than the 4.10 installed at " +
                                      installed().string());
        EXPECT_EQ(testsupport::readFile(platform::codesign::signatureFileFor(installed())),
                  installedSignature);
    }
    // The same package again, or a newer one, replaces it.
    for (const std::string version : {"4.10.0", "4.10.1", "5"}) {
        // Each success raises the installed version, so the list has to ascend. 4.10.0 counts as
        // equal to 4.10, and the last round leaves the source signed as 5, which the packaged copy
        // below takes over.
        signAs(version);
        const auto error = HelperInstaller::install(layout);
        EXPECT_FALSE(error) << version << ": " << error->message;
    }

    // The package's helper counts the same, even with nothing installed here before.
    ASSERT_FALSE(HelperInstaller::uninstall(layout, nullptr));
    fs::create_directories(packaged.parent_path());
    fs::copy_file(helper, packaged);
    fs::copy_file(platform::codesign::signatureFileFor(helper),
                  platform::codesign::signatureFileFor(packaged));
    EXPECT_FALSE(HelperInstaller::install(layout));
    // Removes the installed copy again, so the packaged version 5 is the only one left to refuse
    // 4.2.
    ASSERT_FALSE(HelperInstaller::uninstall(layout, nullptr));
    signAs("4.2");
    const auto error = HelperInstaller::install(layout);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 6);
    EXPECT_THAT(error->message, HasSubstr("older than the 5 installed at " + packaged.string()));
    EXPECT_FALSE(fs::exists(installed()));
}

// Uninstalling removes what the installation put in place; when the Debian package's helper is
// installed too, its socket is enabled again, since the units it was shadowed by are gone.
TEST_F(HelperInstallerTest, UninstallRemovesItsFilesAndTheDebianPackagesSocketServesAgain) {
    std::vector<fs::path> removed;
    // Uninstalling where nothing was installed is a success that reports no files.
    ASSERT_FALSE(HelperInstaller::uninstall(layout, &removed));
    EXPECT_TRUE(removed.empty());

    const fs::path packaged =
        root / fs::path(zephhelper::locations::packagedHelperPath).relative_path();
    const fs::path packagedUnits =
        root / fs::path(zephhelper::locations::packagedUnitDirectory).relative_path();
    fs::create_directories(packaged.parent_path());
    fs::copy_file(helpertest::helperExecutable(), packaged);
    fs::create_directories(packagedUnits);
    std::ofstream(packagedUnits / (id + ".socket"))
        << "[Socket]\nListenStream=/run/x.sock\n\n[Install]\nWantedBy=sockets.target\n";
    std::ofstream(packagedUnits / (id + ".service"))
        << "[Service]\nExecStart=" << zephhelper::locations::packagedHelperPath << "\n";
    ASSERT_TRUE(HelperInstaller::packageInstalled(root.path()));

    ASSERT_FALSE(HelperInstaller::install(layout));
    // The link's text is the path as seen from inside the root, without the temporary folder in
    // front.
    ASSERT_EQ(fs::read_symlink(wantedSocket()), fs::path("/etc/systemd/system") / (id + ".socket"));

    const auto error = HelperInstaller::uninstall(layout, &removed);
    ASSERT_FALSE(error) << error->message;
    // The list must hold exactly these four files. The link in sockets.target.wants is not among
    // them, because it is pointed elsewhere rather than left removed.
    EXPECT_THAT(removed, testing::UnorderedElementsAre(installed(), fs::path(installed()) += ".sig",
                                                       unit(".socket"), unit(".service")));
    // symlink_status does not follow links, so even a dangling link left behind would count as
    // existing.
    for (const auto& file : removed)
        EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
    EXPECT_EQ(fs::read_symlink(wantedSocket()),
              fs::path(zephhelper::locations::packagedUnitDirectory) / (id + ".socket"));
    EXPECT_TRUE(fs::exists(packaged));
}
