#pragma once

#include "app/cloud/CloudToken.h"
#include "app/cloud/DocumentStore.h"
#include "app/cloud/PendingMessageChanges.h"
#include "app/core/ErrorSender.h"
#include "app/core/User.h"
#include "platform/dispatch/Executor.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/objectstore/Result.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class Networking;

// Keeps the server-managed cloud content current: signs in to the cloud document database with
// a custom token from the account server and holds four listeners on it, for the in-app messages
// (the AppNotification store), the account's password-changed flag, the dislike reasons file
// and the troubleshooting texts (the AppError store). The application's start-up calls
// startCloudSync once; after that the service follows the sign-in state
// ("UserPreferences.LoggedInChanged") and account switches ("VPNAccountDidChangeNotification").
// Everything runs on the main queue. A large batch of messages is stored a slice per turn of the
// main queue, with one save at its end, so that the window keeps answering meanwhile; until it is
// saved, a setting says so, and a start after a run that ended first stores the messages the
// cloud cache holds again. What waits is the latest change of each message, however many
// snapshots brought changes meanwhile; while changes keep coming, each round of what waited is
// saved and shown as it is stored.
class CloudSyncService {
public:
    // The platform word of the cloud paths.
    static constexpr const char* platformSuffix = "mac";

    struct Dependencies {
        std::shared_ptr<DocumentStore> store{};         // HttpDocumentStore::shared() when null
        Networking* networking = nullptr;               // Networking::shared() when null
        platform::NotificationCenter* center = nullptr; // the default centre when null
        std::shared_ptr<platform::Executor> executor{}; // the main queue when null
    };

    // The one service of the application, made on first use.
    static CloudSyncService& shared();

    CloudSyncService();
    explicit CloudSyncService(Dependencies dependencies);
    // Removes the listeners it holds.
    ~CloudSyncService();
    CloudSyncService(const CloudSyncService&) = delete;
    CloudSyncService& operator=(const CloudSyncService&) = delete;

    // Configures the store, observes "UserPreferences.LoggedInChanged" and
    // "VPNAccountDidChangeNotification", turns persistence on and, when signed in, attaches the
    // listeners (with a stored cloud token) or requests a token first (without one).
    void startCloudSync();

    // "UserPreferences.LoggedInChanged": its object must be a bool; other objects are ignored.
    void loginChanged(const platform::Notification& notification);
    // true: a fresh User; with a stored cloud token, sign in and attach. false: sign out.
    void loginChanged(bool loggedIn);
    // Re-attaches the password listener for the new account, lets cached messages count, and
    // re-attaches the message listener.
    void vpnAccountChanged(const platform::Notification& notification);

    // POST "/user/firestoretoken" with the common parameters, "uuid" and "username".
    void requestCloudToken();
    // A failure is reported; a token is used to sign in, and then the listeners are attached.
    void signInWithToken(const platform::objectstore::Result<CloudToken>& reply);
    // Messages, password, dislike reasons, troubleshooting, in that order.
    void attachListeners();
    // Removes the four listeners, then signs the store out (an error is dropped).
    void signOut();
    // Stores and saves at once the messages delivered and not stored yet (the program quits).
    void finishMessages();
    // The message changes delivered and not stored yet: at most one per document.
    std::size_t messagesWaiting() const { return pendingMessages_.size(); }
    // The message changes stored in one turn of the main queue.
    static constexpr std::size_t messageChangesPerTurn = 250;
    // The setting that says that delivered messages may not all be saved.
    static constexpr const char* unsavedMessagesKey = "cloudMessagesUnsaved";

    void listenBroadcastNotifications();
    // Skipped, with a printed line, when the account's uuid or VPN user name is not a usable
    // path segment (empty, or holding "/").
    void listenPasswordChange();
    void listenDislikeReasons();
    void listenTroubleshootTexts();

    ErrorSender errorSender;
    User user;
    std::optional<ListenerRegistration> broadcastNotificationsListerner;
    std::optional<ListenerRegistration> vpnPasswordChangeListerner;
    std::optional<ListenerRegistration> dislikeReasonsListerner;
    std::optional<ListenerRegistration> troubleshootListerner;

private:
    void broadcastNotificationsChanged(const QuerySnapshot& snapshot);
    // Stores at most `budget` of the waiting changes, saving each round at its end; the rest
    // waits for the next turn of the main queue.
    void storeMessages(std::size_t budget);
    void setMessagesUnsaved(bool unsaved);
    // Holds the message store's change signal while a batch is stored over several turns.
    void holdMessageChanges(bool hold);
    void passwordDocumentChanged(const DocumentSnapshot& snapshot);
    void dislikeReasonsChanged(const DocumentSnapshot& snapshot);
    void troubleshootTextsChanged(const QuerySnapshot& snapshot);
    void signIn(const std::string& token);
    // Runs `body` only while this service lives.
    template <class Body> auto guarded(Body body);

    std::shared_ptr<DocumentStore> store_;
    Networking* networking_;
    platform::NotificationCenter* center_;
    platform::ObserverToken loggedInObserver_;
    platform::ObserverToken accountObserver_;
    std::shared_ptr<platform::Executor> executor_;
    // The message listener delivered a snapshot from the service.
    bool messagesFromService_ = false;
    PendingMessageChanges pendingMessages_;
    bool messagesPosted_ = false;
    bool holdingMessageChanges_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};
