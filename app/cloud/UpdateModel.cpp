/*
 * Runs one in-app update from the click to the hand-over. installNowClicked downloads the package,
 * its arrival starts the manifest, the manifest's arrival starts the signature, and install then
 * has the three checked together. An error in any of these downloads goes to failed, which clears
 * the running state and deletes the files. The screen follows along through the observable
 * members, while requestId names the request that cancelClicked can stop. The download callbacks
 * hold a shared pointer to the model, so it has to be owned by a shared_ptr.
 */
#include "app/cloud/UpdateModel.h"

#include "app/cloud/UpdatePackageVerifier.h"
#include "app/core/Alert.h"
#include "app/core/AppPreferences.h"
#include "app/core/ApplicationError.h"
#include "app/core/EventTracker.h"
#include "app/core/Localization.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/WebPageAddress.h"
#include "app/core/Workspace.h"
#include "platform/bundle/Bundle.h"
#include "platform/formatting/DurationText.h"
#include "platform/http/HttpError.h"
#include "platform/log/Log.h"

#include <cmath>

namespace fs = std::filesystem;

namespace {

std::string localized(const char* key) {
    return Localization::localizedString(key);
}

// The first "%@" of the key's text replaced by `argument`.
std::string localizedFormat(const char* key, const std::string& argument) {
    std::string text = localized(key);
    // A text without the placeholder comes back unchanged and the argument is dropped. With "%@
    // left" and "2 min" the result is "2 min left".
    if (const auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

} // namespace

// The private CreateKey steers callers to this function, which puts the model under a shared_ptr.
// Without one, shared_from_this in the download steps would throw.
std::shared_ptr<UpdateModel> UpdateModel::create(Collaborators collaborators) {
    return std::make_shared<UpdateModel>(std::move(collaborators), CreateKey{});
}

UpdateModel::UpdateModel(Collaborators collaborators, CreateKey)
    : releaseNote(WebPageAddress::productWebURL() + "/"), c_(std::move(collaborators)) {
    // Sharing ownership of the common instance keeps it alive as long as the model, and lets the
    // other methods use networking without a null check.
    if (!c_.networking)
        c_.networking = Networking::shared().shared_from_this();
}

// The three file paths, the downloads and the channel are all derived from this endpoint, so they
// refer to the same build channel.
Endpoint UpdateModel::packageEndpoint() const {
    return Endpoint::package(platform::Bundle::main()->releaseCode());
}

fs::path UpdateModel::packageFile() const {
    return c_.networking->downloadedFile(packageEndpoint());
}

fs::path UpdateModel::manifestFile() const {
    return c_.networking->downloadedCompanion(packageEndpoint(), manifestSuffix);
}

fs::path UpdateModel::signatureFile() const {
    return c_.networking->downloadedCompanion(packageEndpoint(), signatureSuffix);
}

// For a path ending in "packages/Beta/Velmora.deb", parent_path drops the file name and filename
// then gives "Beta". install passes this on as the channel the manifest has to name.
std::string UpdateModel::packageChannel() const {
    // The folder of the package: ".../packages/<channel>/Velmora.deb".
    return fs::path(std::string(packageEndpoint().path())).parent_path().filename().string();
}

void UpdateModel::installNowClicked() {
    if (downloading.get())
        return; // one download at a time
    // Without a factory or an engine there is no connection to interrupt, so a missing facade
    // counts as disconnected and the update goes ahead.
    const auto zeph = c_.makeZeph ? c_.makeZeph() : nullptr;
    const auto status = zeph ? zeph->getCurrentVPNStatus() : zephsdk::ZephVPNState::disconnected;
    if (status == zephsdk::ZephVPNState::connecting || status == zephsdk::ZephVPNState::connected) {
        Alert().showMessage(localized("update.available.alert.title"),
                            localized("vpn.disconnect.on.logout"));
        return;
    }
    EventTracker().track(EventTracker::Event::updateStart,
                         EventTracker::Properties{
                             {"current", platform::Bundle::main()->shortVersion()},
                             {"available", availableVersion.get()},
                             {"auto_update", PreservedPreferences().automaticallyCheckForUpdate()},
                             {"forced", forceUpdate.get()}});
    // A second attempt would otherwise show the last one's progress and time until its first
    // report. The flag goes up before the request is made, so another click returns at the top of
    // this method.
    downloadProgress = 0;
    timeRemaining = calculatingText;
    downloading = true;
    // The callbacks co-own the model for as long as they are kept, so closing the screen during a
    // download does not leave them with a dangling pointer.
    auto self = shared_from_this();
    requestId = c_.networking->download(
        packageEndpoint(),
        [self](const DownloadProgress& progress, std::optional<double> secondsRemaining) {
            self->downloadProgressed(progress.fractionCompleted, secondsRemaining);
        },
        [self](NetworkingProtocol::Result<fs::path> result) {
            self->packageDownloaded(std::move(result));
        });
}

void UpdateModel::downloadProgressed(double fractionCompleted,
                                     std::optional<double> secondsRemaining) {
    downloadProgress = fractionCompleted;
    // When no text can be made for the estimate, the previous one stays on the screen.
    if (auto text = timeRemainingText(secondsRemaining))
        timeRemaining = *text;
}

std::optional<std::string> UpdateModel::timeRemainingText(std::optional<double> secondsRemaining) {
    // The test for a missing estimate comes first, so the value is read only when there is one.
    if (!secondsRemaining || std::isinf(*secondsRemaining))
        return infiniteTimeText;
    const auto span = platform::formatting::minutesAndSeconds(
        *secondsRemaining, AppPreferences().preferredLanguageCode());
    if (!span)
        return std::nullopt;
    return localizedFormat("update.time.remaining %@", *span);
}

// requestId is replaced at each step, so that a cancel reaches the request now running and not the
// finished one. downloading stays true until the signature has arrived or a step fails.
void UpdateModel::packageDownloaded(NetworkingProtocol::Result<fs::path> result) {
    if (!result.ok()) {
        failed(result.error());
        return;
    }
    auto self = shared_from_this();
    requestId = c_.networking->downloadCompanion(
        packageEndpoint(), manifestSuffix, [self](NetworkingProtocol::Result<fs::path> manifest) {
            self->manifestDownloaded(std::move(manifest));
        });
}

// The steps do not use the path in a successful result. install finds the files through
// packageFile, manifestFile and signatureFile, which are built from the same endpoint and suffixes
// as the requests.
void UpdateModel::manifestDownloaded(NetworkingProtocol::Result<fs::path> result) {
    if (!result.ok()) {
        failed(result.error());
        return;
    }
    auto self = shared_from_this();
    requestId = c_.networking->downloadCompanion(
        packageEndpoint(), signatureSuffix, [self](NetworkingProtocol::Result<fs::path> signature) {
            self->signatureDownloaded(std::move(signature));
        });
}

void UpdateModel::signatureDownloaded(NetworkingProtocol::Result<fs::path> result) {
    if (!result.ok()) {
        failed(result.error());
        return;
    }
    // Cleared before install, which can return to the screen after an alert; the user must then be
    // able to start again.
    downloading = false;
    requestId.reset();
    install(packageFile());
}

void UpdateModel::install(const fs::path& package) {
    // Tells the outcomes apart. The text stays as it is if the check below is never called,
    // becomes the verifier's reason if the package is refused, and is emptied if the package is
    // accepted. So a false result without a problem means that only the opening failed.
    std::optional<std::string> problem = "the package is not a regular file";
    // The check captures locals by reference, so it may run only during this call.
    const bool opened = Workspace::shared()->openVerifiedFile(package, [&](const fs::path& file) {
        problem = UpdatePackageVerifier::problem(
            file, manifestFile(), signatureFile(),
            {.channel = packageChannel(),
             .runningVersion = platform::Bundle::main()->shortVersion()});
        return !problem;
    });
    if (opened) {
        if (c_.terminate)
            c_.terminate();
        return;
    }
    if (problem) {
        platform::printLine("Update: " + package.string() + " deleted: " + *problem);
        removeDownloads();
        Alert().showMessage(localized("update.verification.failed.title"),
                            localized("update.verification.failed.message"));
        return;
    }
    // The package was accepted but could not be opened. Unlike after a refusal, the downloaded
    // files are kept.
    Alert().showMessage(localized("update.open.failed.title"),
                        localized("update.open.failed.message"));
}

// The common end of the three download steps on an error. The files are removed whichever step
// failed, so that a package whose manifest or signature did not arrive is not left behind.
void UpdateModel::failed(const platform::Error& error) {
    downloading = false;
    requestId.reset();
    platform::printLine("Error: " + errorDescription(error));
    removeDownloads();
    // A cancelled download arrives as an error like the others and is logged and cleaned up in the
    // same way; only the alert is left out. Domain and code are compared together because a code
    // has meaning only within its domain.
    const bool cancelled =
        error.domain == platform::HttpError::domain && error.code == platform::HttpError::Cancelled;
    if (!cancelled)
        Alert().showMessage(localized("update.download.failed.title"),
                            localized("update.download.failed.message"));
}

// These overloads report through the error code and do not throw, so a file that was never
// downloaded does not keep the others from being removed.
void UpdateModel::removeDownloads() const {
    std::error_code ignored;
    fs::remove(packageFile(), ignored);
    fs::remove(manifestFile(), ignored);
    fs::remove(signatureFile(), ignored);
}

void UpdateModel::cancelClicked() {
    // This only asks for the cancellation. Lowering downloading and deleting the files is left to
    // failed, when the request reports its error.
    if (requestId)
        c_.networking->cancelDownload(*requestId);
    requestId.reset();
}

void UpdateModel::trackIgnored() {
    EventTracker().track(EventTracker::Event::updateIgnored,
                         EventTracker::Properties{
                             {"current", platform::Bundle::main()->shortVersion()},
                             {"force", forceUpdate.get()},
                             {"auto_update", PreservedPreferences().automaticallyCheckForUpdate()},
                             {"available", availableVersion.get()}});
}

void UpdateModel::remindMeLaterClicked() {
    // The model does not own this centre, so one passed in by pointer has to outlive it.
    auto& center = c_.notificationCenter ? *c_.notificationCenter
                                         : platform::NotificationCenter::defaultCenter();
    center.post(remindMeLaterClickedNotification);
    trackIgnored();
}

void UpdateModel::quitClicked() {
    // Tracked first, because terminate ends the application.
    trackIgnored();
    if (c_.terminate)
        c_.terminate();
}
