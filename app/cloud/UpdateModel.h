#pragma once

#include "app/core/Networking.h"
#include "app/core/ZephControl.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/observable/Observable.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The model of the in-app update screen: the offered version and its release notes, and the
// installation: refused while a VPN connection is up or being made; otherwise the Debian package
// of the build channel is downloaded with its progress and time left, then its signed manifest
// and the manifest's signature; a package that UpdatePackageVerifier accepts (signed with the
// bundle's key, for this channel, newer than this version, the hash the manifest states) is
// handed to the desktop's installer and the application quits. A package that fails is deleted
// with its manifest and signature, and the user told; so is a download that fails (one the user
// cancelled goes untold). Main queue only.
class UpdateModel : public std::enable_shared_from_this<UpdateModel> {
public:
    // Posted when the user postpones an optional update; no object.
    static constexpr const char* remindMeLaterClickedNotification = "RemindMeLaterClicked";
    static constexpr const char* calculatingText = "Calculating...";
    static constexpr const char* infiniteTimeText = "\u221E";

    struct Collaborators {
        std::shared_ptr<Networking> networking; // Networking::shared() when null
        // The VPN facade whose engine status decides; may answer nothing (no engine yet).
        std::function<std::shared_ptr<ZephControl>()> makeZeph;
        // Ends the application.
        std::function<void()> terminate;
        platform::NotificationCenter* notificationCenter = nullptr; // the default when null
    };

    static std::shared_ptr<UpdateModel> create(Collaborators collaborators);

    // The running download.
    std::optional<std::string> requestId;
    // Set by the start-up screen before the screen shows.
    platform::Observable<std::string> releaseNote; // the product's web site at first
    platform::Observable<bool> forceUpdate{false};
    platform::Observable<std::string> availableVersion{"1.0.0"};
    // The installation's progress.
    platform::Observable<double> downloadProgress{0};
    platform::Observable<bool> downloading{false};
    platform::Observable<std::string> timeRemaining{calculatingText};

    void installNowClicked();
    // Cancels the running download, if any; it then fails and leaves no file.
    void cancelClicked();
    void remindMeLaterClicked();
    void quitClicked();

    // A progress report of the package download.
    void downloadProgressed(double fractionCompleted, std::optional<double> secondsRemaining);
    // "∞" without an estimate (or an infinite one); otherwise the minutes and seconds left in
    // the application's language; nothing when they cannot be said.
    static std::optional<std::string> timeRemainingText(std::optional<double> secondsRemaining);

    static constexpr const char* manifestSuffix = ".manifest";
    static constexpr const char* signatureSuffix = ".manifest.sig";

    // Where the package, its manifest and the manifest's signature are downloaded to.
    std::filesystem::path packageFile() const;
    std::filesystem::path manifestFile() const;
    std::filesystem::path signatureFile() const;
    // The channel whose packages this build takes ("QA", "Alpha", "Beta", "Production").
    std::string packageChannel() const;

private:
    struct CreateKey {};

public:
    UpdateModel(Collaborators collaborators, CreateKey);

private:
    Endpoint packageEndpoint() const;
    void packageDownloaded(NetworkingProtocol::Result<std::filesystem::path> result);
    void manifestDownloaded(NetworkingProtocol::Result<std::filesystem::path> result);
    void signatureDownloaded(NetworkingProtocol::Result<std::filesystem::path> result);
    void install(const std::filesystem::path& package);
    void failed(const platform::Error& error);
    void removeDownloads() const;
    void trackIgnored();

    Collaborators c_;
};
