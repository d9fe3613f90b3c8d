#include "app/cloud/UpdateModel.h"
#include "app/cloud/UpdatePackageVerifier.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/core/RecordingWorkspace.h"
#include "devservice/routes/UpdatePackages.h"
#include "platform/codesign/UpdateManifest.h"
#include "platform/crypto/Crypto.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/app/cloud/CloudTestSupport.h"

using namespace cloudtest;
namespace fs = std::filesystem;

namespace {

class UpdateTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        useReleaseCode("Production");
        Workspace::install(workspace);
        presenter = RecordingAlertPresenter::installForTesting();
        // The model gets the fixture's own fake connection object, so a test can change its status
        // later and the model sees it. Termination is counted instead of ending the test process.
        model = UpdateModel::create({
            .networking = networking,
            .makeZeph = [this] { return zeph; },
            .terminate = [this] { ++terminations; },
            .notificationCenter = nullptr,
        });
    }
    void TearDown() override {
        Workspace::install(nullptr);
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
        CloudTest::TearDown();
    }

    devservice::UpdatePackages& packages() { return service.state<devservice::UpdatePackages>(); }

    // The bundle with this release code and the service's update key.
    void useReleaseCode(const std::optional<std::string>& code) {
        // Starts from fresh values each time, so a key or code from an earlier call cannot linger.
        // No code means that the entry is absent from the bundle, which is different from an empty
        // one.
        auto values = networkInfo();
        values["Product Web Host"] = std::string("www.velmora.com");
        if (code)
            values["Release Code"] = *code;
        else
            values.erase("Release Code");
        // Signatures can be verified only against this entry. It is the service's current public
        // key in Base64, so packages the service signs itself are accepted.
        values[UpdatePackageVerifier::publicKeyInfoKey] =
            platform::crypto::base64Encode(packages().publicKey());
        useBundle(values, {resources.path()});
    }

    // Install, then wait until the download and its check are over.
    void install() {
        model->installNowClicked();
        // Relies on the click raising the downloading flag before it returns. The executor is then
        // drained so that the opening of the file, or the alert, has happened when the caller
        // looks.
        runUntil([&] { return !model->downloading.get(); });
        executor->runUntilIdle();
    }

    std::size_t filesInDownloads() {
        const fs::path folder = home.path() / "data" / "downloads";
        // The folder may not exist yet, and iterating over a missing directory would throw.
        // Partial files count too, as every direct entry is included.
        if (!fs::exists(folder))
            return 0;
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<RecordingAlertPresenter> presenter;
    std::shared_ptr<accounttest::FakeZeph> zeph = std::make_shared<accounttest::FakeZeph>();
    int terminations = 0;
    std::shared_ptr<UpdateModel> model;
};

} // namespace

// Codes are compared with their exact case: "BETA" selects the Beta package, while "Beta" falls
// back to Production, as does a bundle without a code.
TEST_F(UpdateTest, ThePackageOfTheBuildChannel) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"QA", "QA"},           {"ALPHA", "Alpha"},           {"BETA", "Beta"},
        {"Beta", "Production"}, {"PRODUCTION", "Production"}, {std::nullopt, "Production"},
    };
    for (const auto& [code, channel] : cases)
        EXPECT_EQ(Endpoint::package(code.value_or("")).path(),
                  "/mac-2.0/packages/" + channel + "/Velmora.deb")
            << code.value_or("<absent>");

    // After the plain mapping, one channel is followed through a real install. The package, its
    // manifest and its signature must each be requested once, from the same channel folder.
    useReleaseCode("ALPHA");
    install();
    EXPECT_EQ(service.requests("GET", "/assets/mac-2.0/packages/Alpha/Velmora.deb").size(), 1u);
    for (const char* companion : {".manifest", ".manifest.sig"})
        EXPECT_EQ(service
                      .requests("GET", "/assets/mac-2.0/packages/Alpha/Velmora.deb" +
                                           std::string(companion))
                      .size(),
                  1u);
    EXPECT_EQ(workspace->openedFiles.size(), 1u); // the Alpha channel's own package
}

TEST_F(UpdateTest, ASignedPackageIsOpenedUnderItsOwnNameAndTheApplicationQuits) {
    // Set by hand instead of coming from an update check. Both values must reappear in the start
    // event.
    model->availableVersion = "9.1.0";
    model->forceUpdate = true;
    install();
    ASSERT_EQ(workspace->openedFiles.size(), 1u);
    EXPECT_EQ(workspace->openedFiles[0], model->packageFile());
    EXPECT_EQ(model->packageFile().filename(), "Velmora.deb");
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(presenter->presented.empty());
    const auto started = events("app_update_start");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].properties["available"], "9.1.0");
    EXPECT_EQ(started[0].properties["forced"], true);
    // The start event names this property "forced", whereas the event for an ignored update names
    // it "force". The two spellings are part of what is reported and must not be mixed up.
    EXPECT_FALSE(started[0].properties.contains("force"));
}

// Refusal has to leave the same state whichever part is wrong: nothing opened, no termination, an
// empty downloads folder and one alert.
TEST_F(UpdateTest, APackageThatFailsItsCheckIsDeletedAndNeverOpened) {
    // Copied before a row alters what the service delivers, so manifests can be made for the
    // genuine bytes.
    const std::string package = *packages().package("Production");
    const auto manifestOf = [](const std::string& bytes, const std::string& channel,
                               const std::string& version) {
        return platform::codesign::UpdateManifest::of(bytes, channel, version).encoded();
    };
    const std::string running = platform::Bundle::main()->shortVersion();
    struct Case {
        std::string name;
        std::function<void()> arrange;
    };
    // A row spoils one aspect and keeps the others acceptable. Rows that are not about the version
    // use 99.0.0, so the refusal cannot come from the package being too old.
    const std::vector<Case> cases = {
        {"another channel's package",
         [&] { packages().setManifest("Production", manifestOf(package, "Beta", "99.0.0")); }},
        {"the running version again",
         [&] { packages().setManifest("Production", manifestOf(package, "Production", running)); }},
        {"the running version with more parts",
         [&] {
             // Extra zero parts do not make a version newer: if the running one were 9.1, then
             // 9.1.0 would have to be refused as the same.
             packages().setManifest("Production",
                                    manifestOf(package, "Production", running + ".0"));
         }},
        {"an older version",
         [&] { packages().setManifest("Production", manifestOf(package, "Production", "1.0.0")); }},
        {"another package's hash",
         [&] {
             packages().setManifest("Production", manifestOf("other", "Production", "99.0.0"));
         }},
        {"a changed package",
         [&] {
             // Read before the package changes and set again afterwards, so the manifest delivered
             // still describes the original bytes.
             const std::string manifest = *packages().manifest("Production");
             std::string changed = package;
             // Flips the lowest bit of the middle byte. The size stays the same, so a comparison
             // of sizes alone would not notice it.
             changed[changed.size() / 2] ^= 1;
             packages().setPackage("Production", changed);
             packages().setManifest("Production", manifest);
         }},
        {"another key's signature",
         [&] {
             const std::string manifest = *packages().manifest("Production");
             // A well-formed signature over the very same manifest bytes, made with a freshly
             // generated key. What is wrong is the signer, not the format.
             const auto signature = platform::codesign::SigningKey::generate().sign(
                 platform::crypto::Bytes(manifest.begin(), manifest.end()));
             packages().setSignature("Production", std::string(signature.begin(), signature.end()));
         }},
        {"a short signature", [&] { packages().setSignature("Production", "abc"); }},
        {"a malformed manifest",
         [&] { packages().setManifest("Production", "{\"channel\":\"Production\"}\n"); }},
        {"a manifest in another spelling",
         [&] {
             std::string manifest = manifestOf(package, "Production", "99.0.0");
             // One space after the first character changes the text but not the values, so a
             // manifest that merely parses to the right content is not enough.
             manifest.insert(1, " ");
             packages().setManifest("Production", manifest);
         }},
        {"an oversized manifest",
         [&] {
             std::string manifest = manifestOf(package, "Production", "99.0.0");
             // The padding goes in before the last character and takes the manifest past 2048
             // bytes while its values stay as they were.
             manifest.insert(manifest.size() - 1, std::string(2048, ' '));
             packages().setManifest("Production", manifest);
         }},
        {"no key in the bundle",
         [&] {
             // Builds the bundle without the key that useReleaseCode adds. A missing key must lead
             // to refusal, not to skipping the check.
             auto values = networkInfo();
             values["Product Web Host"] = std::string("www.velmora.com");
             useBundle(values, {resources.path()});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->presented.clear();
        c.arrange();
        install();
        EXPECT_TRUE(workspace->openedFiles.empty());
        EXPECT_EQ(terminations, 0);
        EXPECT_EQ(filesInDownloads(), 0u);
        ASSERT_EQ(presenter->presented.size(), 1u);
        EXPECT_EQ(presenter->last().alert.messageText, "update.verification.failed.title");
        // Takes back the row's overrides, and the last call below restores the key, so the next
        // row does not fail for an earlier row's reason.
        packages().setPackage("Production", std::nullopt);
        packages().setManifest("Production", std::nullopt);
        packages().setSignature("Production", std::nullopt);
        service.clearFaults();
        useReleaseCode("Production");
    }
}

// A download that fails on the way is said, as a refused package is; nothing of it stays, and
// the offer can be taken again.
TEST_F(UpdateTest, AFailedDownloadIsSaidAndLeavesNothing) {
    const std::string package = "/assets/mac-2.0/packages/Production/Velmora.deb";
    struct Case {
        const char* name;
        std::string path;
        int status;
    };
    // The three files are made to fail one at a time, so each is shown to be required: a package
    // that arrives whole is still not opened without its manifest or signature.
    for (const Case& c : {Case{"the package host fails", package, 500},
                          Case{"no manifest", package + ".manifest", 404},
                          Case{"no signature", package + ".manifest.sig", 404}}) {
        SCOPED_TRACE(c.name);
        presenter->presented.clear();
        service.setFault("GET", c.path, {.status = c.status});
        install();
        ASSERT_EQ(presenter->presented.size(), 1u);
        EXPECT_EQ(presenter->last().alert.messageText, "update.download.failed.title");
        EXPECT_EQ(presenter->last().alert.informativeText, "update.download.failed.message");
        // With the request id cleared, the model holds no trace of the failed transfer, and the
        // same model can install after the loop.
        EXPECT_FALSE(model->requestId.has_value());
        EXPECT_EQ(filesInDownloads(), 0u);
        EXPECT_TRUE(workspace->openedFiles.empty());
        EXPECT_EQ(terminations, 0);
        service.clearFaults();
    }
    presenter->presented.clear();
    install();
    EXPECT_EQ(workspace->openedFiles.size(), 1u);
    EXPECT_TRUE(presenter->presented.empty());
}

TEST_F(UpdateTest, InstallIsRefusedWhileAConnectionIsUpOrBeingMade) {
    for (auto status : {zephsdk::ZephVPNState::connected, zephsdk::ZephVPNState::connecting}) {
        // The model receives this same object through makeZeph, so the new status applies to the
        // next click.
        zeph->status = status;
        presenter->presented.clear();
        model->installNowClicked();
        EXPECT_FALSE(model->downloading.get());
        ASSERT_EQ(presenter->presented.size(), 1u);
        EXPECT_EQ(presenter->last().alert.messageText, "update.available.alert.title");
        EXPECT_EQ(presenter->last().alert.informativeText, "vpn.disconnect.on.logout");
    }
    // The refusal shows at once, but an event or request might still be queued. Draining first
    // makes the two emptiness checks below meaningful.
    executor->runUntilIdle();
    EXPECT_TRUE(events("app_update_start").empty());
    EXPECT_TRUE(service.requests("GET", "/assets/mac-2.0/packages/Production/Velmora.deb").empty());
}

TEST_F(UpdateTest, ProgressAndTimeLeft) {
    EXPECT_EQ(model->timeRemaining.get(), "Calculating...");
    model->downloadProgressed(0, std::nullopt);
    EXPECT_EQ(model->timeRemaining.get(), "\u221E");
    // 125 seconds are split into 2 minutes and 5 seconds. An absent or infinite estimate gives the
    // infinity sign instead.
    model->downloadProgressed(0.25, 125);
    EXPECT_EQ(model->downloadProgress.get(), 0.25);
    EXPECT_EQ(model->timeRemaining.get(), "update.time.remaining 2 minutes, 5 seconds");
    model->downloadProgressed(0.5, std::numeric_limits<double>::infinity());
    EXPECT_EQ(model->timeRemaining.get(), "\u221E");
    model->downloadProgressed(0.6, -3); // not a time: the text stays
    EXPECT_EQ(model->timeRemaining.get(), "\u221E");
    // The fraction is taken over even when the time is rejected; the two values are handled
    // separately.
    EXPECT_EQ(model->downloadProgress.get(), 0.6);
}

TEST_F(UpdateTest, CancelLeavesNoFile) {
    model->cancelClicked(); // nothing running: nothing to do
    EXPECT_FALSE(model->requestId.has_value());

    // The transfer stops after 4096 bytes and stays open, which leaves the download unfinished for
    // as long as the test needs to cancel it.
    service.setFault("GET", "/assets/mac-2.0/packages/Production/Velmora.deb",
                     {.stallAfterBytes = 4096});
    model->installNowClicked();
    ASSERT_TRUE(model->requestId.has_value());
    // Waits until some data has arrived, so that the cancel hits a transfer in progress and not
    // one that is just starting.
    runUntil([&] { return model->downloadProgress.get() > 0; });
    model->cancelClicked();
    EXPECT_FALSE(model->requestId.has_value());
    // The request id goes as soon as cancel is clicked, but the downloading flag may drop later,
    // so the folder is examined after both.
    runUntil([&] { return !model->downloading.get(); });
    executor->runUntilIdle();
    EXPECT_EQ(filesInDownloads(), 0u);
    EXPECT_TRUE(workspace->openedFiles.empty());
    EXPECT_TRUE(presenter->presented.empty()); // a cancel is no failure to tell
    EXPECT_EQ(terminations, 0);
}

TEST_F(UpdateTest, PostponingAndQuittingAreReported) {
    storetest::Recorder reminded(UpdateModel::remindMeLaterClickedNotification);
    model->availableVersion = "9.2";
    model->remindMeLaterClicked();
    EXPECT_EQ(reminded.received.size(), 1u);
    EXPECT_EQ(terminations, 0);

    model->forceUpdate = true;
    model->quitClicked();
    EXPECT_EQ(terminations, 1);
    const auto ignored = events("app_update_ignored");
    // Postponing and quitting share one event name and are told apart here by order: the first
    // entry comes from the reminder, the second from quitting with forceUpdate set.
    ASSERT_EQ(ignored.size(), 2u);
    EXPECT_EQ(ignored[0].properties["force"], false);
    EXPECT_EQ(ignored[1].properties["force"], true);
    EXPECT_EQ(ignored[1].properties["available"], "9.2");
    EXPECT_FALSE(ignored[1].properties.contains("forced"));
}
