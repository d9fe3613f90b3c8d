#include "tests/install/LayoutChecks.h"

#include "app/cloud/UpdatePackageVerifier.h"
#include "devservice/DevService.h"
#include "devservice/routes/UpdatePackages.h"
#include "frameworks/ZephHelperFramework/HelperLocations.h"
#include "helpertool/HelperInfo.h"
#include "helpertool/HelperProtocol.h"
#include "platform/codesign/SigningKey.h"
#include "platform/http/HttpClient.h"
#include "platform/posix/Process.h"
#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <fstream>
#include <future>
#include <gmock/gmock.h>

namespace {

namespace fs = std::filesystem;
using layoutchecks::isExecutable;

constexpr const char* dpkgDeb = "/usr/bin/dpkg-deb";
constexpr const char* systemdAnalyze = "/usr/bin/systemd-analyze";

// The overall exposure that `systemd-analyze security` finds in the helper's service unit (0 to
// 10, lower is better); the unit must not get worse.
constexpr double helperUnitExposure = 2.3;
using layoutchecks::keyValue;

// The package the build makes (target velmora_deb, made once per test run by the ctest fixture
// install.debian_package), unpacked into a throwaway root.
class DebianPackage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(deb)) << deb << " (build the target velmora_deb first)";
        const auto unpacked = platform::runProcess({dpkgDeb, "-x", deb.string(), root.path()});
        ASSERT_EQ(unpacked.exitStatus, 0) << unpacked.standardError;
    }

    std::string field(const std::string& name) const {
        auto result = platform::runProcess({dpkgDeb, "-f", deb.string(), name});
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        while (!result.standardOutput.empty() && result.standardOutput.back() == '\n')
            result.standardOutput.pop_back();
        return result.standardOutput;
    }

    // A path of the installed system, inside the unpacked root.
    fs::path inRoot(const fs::path& path) const { return root.path() / path.relative_path(); }

    const fs::path deb = VELMORA_DEB_FILE;
    const fs::path prefix = VELMORA_PACKAGE_PREFIX;
    testsupport::TempDir root{"velmora-deb-root"};
};

} // namespace

TEST_F(DebianPackage, ItsControlNamesTheProductItsLibrariesAndItsGroup) {
    EXPECT_EQ(field("Package"), "velmora");
    EXPECT_EQ(field("Version"), platform::Bundle::main()->shortVersion());
    const std::string depends = field("Depends");
    for (const char* needed : {"libqt6widgets6", "libqt6webenginewidgets6", "libsqlite3-0",
                               "libcurl4", "libsecret-1-0", "nftables", "libqt6webenginecore6-bin"})
        EXPECT_NE(depends.find(needed), std::string::npos) << needed << " in " << depends;
    EXPECT_EQ(field("Recommends"), "qt6-translations-l10n");

    testsupport::TempDir control{"velmora-deb-control"};
    ASSERT_EQ(platform::runProcess({dpkgDeb, "-e", deb.string(), control.path()}).exitStatus, 0);
    const std::string postinst = testsupport::readFile(control.path() / "postinst");
    EXPECT_NE(postinst.find("addgroup --system " + std::string(HelperProtocol::clientGroup)),
              std::string::npos)
        << postinst;
    EXPECT_TRUE(isExecutable(control.path() / "postinst"));
    const auto listing = platform::runProcess({dpkgDeb, "-c", deb.string()});
    EXPECT_NE(listing.standardOutput.find("root/root"), std::string::npos); // owned by root
}

// Units that an earlier `helperctl install` left in /etc/systemd/system take precedence over the
// package's: its installation names them and the command that removes them. The maintainer
// script runs against a throwaway root (DPKG_ROOT) with stand-ins for the tools it calls.
TEST_F(DebianPackage, ItsInstallationNamesWhatAnEarlierHelperctlInstallLeft) {
    testsupport::TempDir control{"velmora-deb-control"};
    ASSERT_EQ(platform::runProcess({dpkgDeb, "-e", deb.string(), control.path()}).exitStatus, 0);
    testsupport::TempDir tools{"velmora-deb-tools"};
    for (const char* tool :
         {"getent", "addgroup", "deb-systemd-helper", "deb-systemd-invoke", "systemctl"}) {
        std::ofstream(tools / tool) << "#!/bin/sh\nexit 0\n";
        fs::permissions(tools / tool, fs::perms(0755));
    }
    testsupport::TempDir system{"velmora-deb-system"};
    const auto configure = [&] {
        platform::ProcessOptions options;
        options.environment = {"PATH=" + tools.path().string() + ":/usr/bin:/bin", "LC_ALL=C",
                               "DPKG_ROOT=" + system.path().string()};
        return platform::runProcess({"/bin/sh", (control / "postinst").string(), "configure"},
                                    options);
    };
    // A daemon left without its units starts nothing.
    const std::string id = HelperInfo::CFBundleIdentifier;
    fs::create_directories(system / "usr/local/sbin");
    std::ofstream(system / "usr/local/sbin" / id) << "daemon";
    const auto clean = configure();
    EXPECT_EQ(clean.exitStatus, 0) << clean.standardError;
    EXPECT_EQ(clean.standardError, "");

    fs::create_directories(system / "etc/systemd/system");
    for (const auto& unit : {id + ".socket", id + ".service"})
        std::ofstream(system / "etc/systemd/system" / unit) << "[Unit]\n";
    const auto shadowed = configure();
    EXPECT_EQ(shadowed.exitStatus, 0) << shadowed.standardError;
    for (const auto& file : {"/etc/systemd/system/" + id + ".socket",
                             "/etc/systemd/system/" + id + ".service", "/usr/local/sbin/" + id})
        EXPECT_THAT(shadowed.standardError, testing::HasSubstr("  " + file + "\n"));
    EXPECT_THAT(shadowed.standardError,
                testing::HasSubstr((prefix / zephhelper::locations::helperctlInPrefix).string() +
                                   " uninstall"));
}

// The application finds the library by an absolute run path into the package's own folder, and
// no program or library takes one from a folder that moves with it or with whoever starts it.
TEST_F(DebianPackage, TheProgramsFindEachOtherTheirResourcesAndTheirLibrary) {
    const fs::path contents = inRoot(prefix);
    layoutchecks::expectProgramsFindEachOther(contents);
    layoutchecks::expectResources(contents);
    EXPECT_THAT(layoutchecks::looseRunPathFolders(root.path()), testing::IsEmpty());
    EXPECT_EQ(layoutchecks::runPath(contents / "bin" / "velmora"),
              std::vector<std::string>{(prefix / "lib").string()});
    EXPECT_TRUE(fs::is_regular_file(contents / "lib" / "libZephBPC.so"));
    platform::ProcessOptions installed; // the package's folder as it would be
    installed.environment.push_back("LD_LIBRARY_PATH=" + (contents / "lib").string());
    for (const fs::path& program :
         {contents / "bin" / "velmora", contents / "Library" / "LoginItems" / "VelmoraLauncher",
          inRoot(VELMORA_HELPER_PACKAGED_PATH)}) {
        const auto linked = platform::runProcess({"/usr/bin/ldd", program.string()}, installed);
        EXPECT_EQ(linked.exitStatus, 0) << program;
        EXPECT_EQ(linked.standardOutput.find("not found"), std::string::npos)
            << program << "\n"
            << linked.standardOutput;
    }
}

TEST_F(DebianPackage, TheHelperDaemonItsUnitsAndItsRuleFolderAreWhereTheyAreUsed) {
    const std::string id = HelperInfo::CFBundleIdentifier;
    // The package's own place, never the administrator's /usr/local.
    const fs::path packagedPath = VELMORA_HELPER_PACKAGED_PATH;
    EXPECT_EQ(packagedPath, fs::path("/usr/libexec/velmora") / id);
    EXPECT_FALSE(fs::exists(inRoot("/usr/local")));
    const fs::path daemon = inRoot(packagedPath);
    EXPECT_TRUE(isExecutable(daemon)) << daemon;
    EXPECT_TRUE(fs::is_regular_file(daemon.string() + ".sig"));
    // The application signed like the daemon, so the daemon serves it.
    const fs::path contents = inRoot(prefix);
    const auto signers = helpertest::validSigners(daemon);
    EXPECT_FALSE(signers.empty());
    EXPECT_EQ(helpertest::validSigners(contents / "bin" / "velmora"), signers);

    const fs::path units = inRoot("/lib/systemd/system");
    const std::string socket = testsupport::readFile(units / (id + ".socket"));
    EXPECT_EQ(keyValue(socket, "ListenStream"), HelperProtocol::defaultSocketPath()) << socket;
    const std::string service = testsupport::readFile(units / (id + ".service"));
    EXPECT_EQ(keyValue(service, "ExecStart"), packagedPath.string());
    EXPECT_EQ("/var/lib/" + keyValue(service, "StateDirectory"),
              HelperProtocol::defaultRuleDirectory());
    EXPECT_TRUE(fs::is_directory(inRoot(HelperProtocol::defaultRuleDirectory())));

    // The copy the application's helper installer takes, beside the running program.
    const fs::path installerCopy = contents / zephhelper::locations::helperDirInPrefix;
    for (const auto& file : {id, id + ".sig", id + ".socket", id + ".service"})
        EXPECT_TRUE(fs::is_regular_file(installerCopy / file)) << (installerCopy / file);
    EXPECT_TRUE(isExecutable(contents / zephhelper::locations::helperctlInPrefix));
}

TEST_F(DebianPackage, TheHelpersServiceKeepsItsExposure) {
    const fs::path unit =
        inRoot("/lib/systemd/system") / (std::string(HelperInfo::CFBundleIdentifier) + ".service");
    const auto analysed = platform::runProcess(
        {systemdAnalyze, "security", "--offline=true", "--no-pager", unit.string()});
    ASSERT_EQ(analysed.exitStatus, 0) << analysed.standardError;
    const std::string marker = "Overall exposure level for " + unit.filename().string() + ": ";
    const auto at = analysed.standardOutput.find(marker);
    ASSERT_NE(at, std::string::npos) << analysed.standardOutput;
    const double exposure = std::stod(analysed.standardOutput.substr(at + marker.size()));
    EXPECT_LE(exposure, helperUnitExposure) << analysed.standardOutput;
}

// Nothing installed names the folders the package was built in: a program that looked there
// for its plug-in, its helper or its resources would load what any user who can make that folder
// on the user's machine put there.
TEST_F(DebianPackage, NoFileNamesTheTreeItWasBuiltFrom) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer build names its sources for its reports; none is shipped";
#endif
    const std::vector<std::string> trees = {VELMORA_BUILD_DIR, VELMORA_SOURCE_DIR};
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        if (!entry.is_regular_file() || entry.is_symlink())
            continue;
        ++files;
        const std::string bytes = testsupport::readFile(entry.path());
        for (const auto& tree : trees)
            EXPECT_EQ(bytes.find(tree), std::string::npos)
                << entry.path().lexically_relative(root.path()) << " names " << tree;
    }
    EXPECT_GT(files, 10u);
    EXPECT_TRUE(fs::is_regular_file(inRoot(prefix) / "bin" / "velmora"));
}

TEST_F(DebianPackage, TheDesktopEntryStartsTheApplicationWithItsIcon) {
    const std::string entry =
        testsupport::readFile(inRoot("/usr/share/applications/velmora.desktop"));
    EXPECT_EQ(keyValue(entry, "Type"), "Application");
    const fs::path program = keyValue(entry, "Exec");
    EXPECT_EQ(program, prefix / "bin" / "velmora");
    EXPECT_TRUE(isExecutable(inRoot(program)));
    EXPECT_TRUE(fs::is_regular_file(
        inRoot("/usr/share/icons/hicolor/scalable/apps/" + keyValue(entry, "Icon") + ".svg")));
}

TEST_F(DebianPackage, DevserviceServesItSignedAndTheUpdateCheckAcceptsIt) {
    // What velmora-sign wrote beside the package verifies with the application's key.
    const std::string channel = VELMORA_DEB_CHANNEL;
    UpdatePackageVerifier::Expectation older{channel, "0"};
    EXPECT_EQ(UpdatePackageVerifier::problem(deb, deb.string() + ".manifest",
                                             deb.string() + ".manifest.sig", older),
              std::nullopt);

    // devservice serves the package, with a manifest signed by the build's update key.
    devservice::DevService service;
    auto& packages = service.state<devservice::UpdatePackages>();
    auto key = platform::codesign::SigningKey::load(VELMORA_UPDATE_SIGNING_KEY_FILE);
    ASSERT_TRUE(key);
    packages.setSigningKey(std::move(*key));
    packages.servePackage(testsupport::readFile(deb), field("Version"));
    std::map<std::string, std::string> served;
    for (const std::string suffix : {"", ".manifest", ".manifest.sig"}) {
        std::promise<platform::HttpResult> answer;
        platform::HttpClient::shared().send(
            {.url = service.url("/assets/mac-2.0/packages/" + channel + "/Velmora.deb" + suffix),
             .maxResponseSize = std::size_t{256} << 20},
            nullptr,
            [&answer](platform::HttpResult result) { answer.set_value(std::move(result)); });
        const auto result = answer.get_future().get();
        ASSERT_TRUE(result.succeeded());
        ASSERT_EQ(result.response.status, 200) << suffix;
        served[suffix] = result.response.body;
    }
    EXPECT_EQ(served[""], testsupport::readFile(deb));
    const auto servedProblem = [&](const UpdatePackageVerifier::Expectation& expected) {
        return UpdatePackageVerifier::problem(std::string_view(served[""]),
                                              std::string_view(served[".manifest"]),
                                              std::string_view(served[".manifest.sig"]), expected,
                                              UpdatePackageVerifier::bundlePublicKey());
    };
    EXPECT_EQ(servedProblem(older), std::nullopt);
    // The running version of the same build is not older than its own package.
    EXPECT_TRUE(servedProblem({channel, platform::Bundle::main()->shortVersion()}));
}
