/*
 * Signs in to the cloud document store and copies what its listeners deliver into local stores and
 * preferences. Sign-in and account events decide when listeners are attached, replaced or removed.
 * Message changes take a longer path than the rest: a snapshot puts them in pendingMessages_, and
 * storeMessages drains that in slices, posting itself to the executor until nothing waits. The
 * posted, hold and unsaved flags must stay in step with that queue. Callbacks given to the store,
 * the network and the executor go through guarded, so they may outlive the service.
 */
#include "app/cloud/CloudSyncService.h"

#include "app/account/SwitchAccountModel.h"
#include "app/cloud/AppError.h"
#include "app/cloud/AppNotification.h"
#include "app/cloud/DislikeReasons.h"
#include "app/cloud/HttpDocumentStore.h"
#include "app/core/CoreDataService.h"
#include "app/core/EventTracker.h"
#include "app/core/MainQueue.h"
#include "app/core/Networking.h"
#include "app/core/PreservedPreferences.h"
#include "platform/log/Log.h"

#include <utility>

namespace {

// The result is dereferenced unchecked, so this is only for segments known to be valid, such as
// the fixed names here. Paths with account data call fromSegments and test the result, as
// listenPasswordChange does.
DocumentPath path(std::vector<std::string> segments) {
    return *DocumentPath::fromSegments(std::move(segments));
}

std::string suffixed(const char* prefix) {
    return prefix + std::string(CloudSyncService::platformSuffix);
}

} // namespace

CloudSyncService& CloudSyncService::shared() {
    static CloudSyncService service;
    return service;
}

CloudSyncService::CloudSyncService() : CloudSyncService(Dependencies{}) {}

CloudSyncService::CloudSyncService(Dependencies dependencies)
    : store_(dependencies.store ? std::move(dependencies.store) : HttpDocumentStore::shared()),
      networking_(dependencies.networking ? dependencies.networking : &Networking::shared()),
      center_(dependencies.center ? dependencies.center
                                  : &platform::NotificationCenter::defaultCenter()),
      executor_(dependencies.executor ? std::move(dependencies.executor) : MainQueue::executor()) {}

CloudSyncService::~CloudSyncService() {
    // The change signal belongs to the message store, not to this object; left held, it would stay
    // so after the service is gone.
    holdMessageChanges(false);
    for (auto* registration : {&broadcastNotificationsListerner, &vpnPasswordChangeListerner,
                               &dislikeReasonsListerner, &troubleshootListerner})
        if (*registration)
            (*registration)->remove();
}

template <class Body> auto CloudSyncService::guarded(Body body) {
    // The callback keeps only a weak reference, which expires with alive_ when the service is
    // destroyed; a late call then does nothing instead of using a dangling this.
    return [alive = std::weak_ptr<char>(alive_), body = std::move(body)](auto&&... arguments) {
        if (alive.lock())
            body(std::forward<decltype(arguments)>(arguments)...);
    };
}

void CloudSyncService::startCloudSync() {
    store_->configure();
    // The observers are added before the signed-in check below, so a user who signs in later is
    // still noticed.
    loggedInObserver_ = center_->addObserver(
        User::loggedInChangedNotification,
        [this](const platform::Notification& notification) { loginChanged(notification); });
    accountObserver_ = center_->addObserver(
        ::vpnAccountDidChangeNotification,
        [this](const platform::Notification& notification) { vpnAccountChanged(notification); });
    store_->setPersistenceEnabled(true);
    if (!user.loggedIn())
        return;
    if (user.cloudToken())
        attachListeners(); // the store's own sign-in from an earlier run
    else
        requestCloudToken();
}

void CloudSyncService::requestCloudToken() {
    // A missing uuid or user name is sent as empty text; the parameter itself is not left out.
    const RequestParameters parameters = {{"uuid", user.uuid().value_or("")},
                                          {"username", user.vpnUsername().value_or("")}};
    networking_->request<CloudToken>(
        networking_->makeURL(Endpoint::cloudToken), Endpoint::cloudToken,
        platform::HttpMethod::Post, mergeParameters(parameters, ParameterKind::common),
        std::function<void(platform::objectstore::Result<CloudToken>)>(
            guarded([this](const platform::objectstore::Result<CloudToken>& reply) {
                signInWithToken(reply);
            })));
}

void CloudSyncService::signInWithToken(const platform::objectstore::Result<CloudToken>& reply) {
    if (!reply.ok()) {
        errorSender.capture(reply.error());
        return;
    }
    signIn(reply.value().token);
}

void CloudSyncService::signIn(const std::string& token) {
    store_->signInWithCustomToken(token,
                                  guarded([this](const std::optional<platform::Error>& error) {
                                      // Listeners are attached only once the store has accepted
                                      // the token; after an error none are added.
                                      if (!error)
                                          attachListeners();
                                  }));
}

void CloudSyncService::attachListeners() {
    listenBroadcastNotifications();
    listenPasswordChange();
    listenDislikeReasons();
    listenTroubleshootTexts();
}

void CloudSyncService::loginChanged(const platform::Notification& notification) {
    if (const auto* loggedIn = notification.objectAs<bool>())
        loginChanged(*loggedIn);
}

void CloudSyncService::loginChanged(bool loggedIn) {
    if (!loggedIn) {
        signOut();
        return;
    }
    // The user is replaced before its token is read, so the token and the paths built later come
    // from the new object.
    user = User();
    if (auto token = user.cloudToken())
        signIn(*token);
}

void CloudSyncService::signOut() {
    // The optionals keep their removed registrations, so a later listen call or the destructor
    // calls remove on them a second time.
    for (auto* registration : {&broadcastNotificationsListerner, &vpnPasswordChangeListerner,
                               &dislikeReasonsListerner, &troubleshootListerner})
        if (*registration)
            (*registration)->remove();
    // The mark describes the message listener just removed, so it must not outlive it.
    AppNotification::incomplete().set(false);
    (void)store_->signOut(); // a failure changes nothing here
}

void CloudSyncService::vpnAccountChanged(const platform::Notification&) {
    listenPasswordChange();
    // This must be set before the message listener is attached again: its first snapshot may come
    // from the cache, and broadcastNotificationsChanged would otherwise drop it.
    user.setReadNotificationsFromCloudCache(true);
    listenBroadcastNotifications();
}

void CloudSyncService::listenBroadcastNotifications() {
    if (broadcastNotificationsListerner)
        broadcastNotificationsListerner->remove();
    AppNotification::incomplete().set(false);
    // Each new listener has to reconcile again: the reset makes its first snapshot from the
    // service go through keepOnly.
    messagesFromService_ = false;
    broadcastNotificationsListerner = store_->addCollectionListener(
        path({suffixed("nc_")}), false,
        guarded([this](const std::optional<QuerySnapshot>& snapshot,
                       const std::optional<platform::Error>& error) {
            if (snapshot) {
                // A cached snapshot cannot prove that the list is whole, so only one from the
                // service clears the mark.
                if (!snapshot->metadata.isFromCache)
                    AppNotification::incomplete().set(false);
                broadcastNotificationsChanged(*snapshot);
            } else if (error && error->domain == DocumentStoreError::domain &&
                       error->code == DocumentStoreError::resourceExhausted) {
                // The messages were too many to take: the page says so, in place of a list
                // that looks complete.
                AppNotification::incomplete().set(true);
            }
        }));
}

void CloudSyncService::listenPasswordChange() {
    // The old listener goes before the path is checked, so an account without a usable path does
    // not keep listening to the previous account's document.
    if (vpnPasswordChangeListerner)
        vpnPasswordChangeListerner->remove();
    const auto document = DocumentPath::fromSegments(
        {"users", user.uuid().value_or(""), "vpn_accounts", user.vpnUsername().value_or("")});
    if (!document) {
        platform::printLine("CloudSyncService: not listening for password changes: the account's "
                            "uuid or VPN user name cannot name a cloud document");
        return;
    }
    vpnPasswordChangeListerner =
        store_->addDocumentListener(*document, false,
                                    guarded([this](const std::optional<DocumentSnapshot>& snapshot,
                                                   const std::optional<platform::Error>&) {
                                        if (snapshot)
                                            passwordDocumentChanged(*snapshot);
                                    }));
}

void CloudSyncService::listenDislikeReasons() {
    if (dislikeReasonsListerner)
        dislikeReasonsListerner->remove();
    dislikeReasonsListerner =
        store_->addDocumentListener(path({"reasons_dislike", platformSuffix}), true,
                                    guarded([this](const std::optional<DocumentSnapshot>& snapshot,
                                                   const std::optional<platform::Error>&) {
                                        if (snapshot)
                                            dislikeReasonsChanged(*snapshot);
                                    }));
}

void CloudSyncService::listenTroubleshootTexts() {
    if (troubleshootListerner)
        troubleshootListerner->remove();
    troubleshootListerner =
        store_->addCollectionListener(path({suffixed("troubleshoot_")}), true,
                                      guarded([this](const std::optional<QuerySnapshot>& snapshot,
                                                     const std::optional<platform::Error>&) {
                                          if (snapshot)
                                              troubleshootTextsChanged(*snapshot);
                                      }));
}

void CloudSyncService::broadcastNotificationsChanged(const QuerySnapshot& snapshot) {
    const bool unsaved =
        platform::UserDefaults::standard().boolForKey(User::key(unsavedMessagesKey));
    // Also the cache after a run that ended before it saved what it was given.
    if (!user.readNotificationsFromCloudCache() && snapshot.metadata.isFromCache && !unsaved)
        return;
    // The name is stored with each change, so one that waits for a later turn is still filed under
    // the account that was current when it arrived.
    const auto username = AppNotification::currentUsername();
    // The first snapshot from the service holds its whole collection: a message it does not
    // hold goes, also one whose removal an earlier run took but could not store (it was killed),
    // and so does a change of one still waiting.
    if (!snapshot.metadata.isFromCache && !messagesFromService_) {
        messagesFromService_ = true;
        // Both places are pruned: the queue, so that a waiting change cannot bring a dropped
        // message back, and the store, for rows saved earlier.
        pendingMessages_.keepOnly(snapshot.documents, username);
        AppNotification::keepOnly(snapshot.documents, username);
    }
    for (const auto& change : snapshot.documentChanges)
        pendingMessages_.add(username, change);
    // With a turn already posted, the new changes just join the queue; storing here as well would
    // exceed one slice per turn.
    if (!messagesPosted_)
        storeMessages(messageChangesPerTurn);
}

void CloudSyncService::finishMessages() {
    // The budget is effectively unlimited, so the loop runs until the queue is empty and nothing
    // is left to a later turn.
    storeMessages(SIZE_MAX);
}

// Takes up to budget changes, then either finishes or posts the next turn. For example, 600
// changes to different messages in one snapshot are stored as 250 at once, 250 in the next turn
// and 100 in the third, where the queue is empty and the batch is closed.
void CloudSyncService::storeMessages(std::size_t budget) {
    bool roundStored = false;
    // Nothing else runs meanwhile: the tracker's stores stay as read.
    EventTracker tracker;
    for (; budget > 0; --budget) {
        auto next = pendingMessages_.takeNext();
        if (!next)
            break;
        const auto& [username, change] = *next;
        if (change.type == DocumentChange::Type::Removed) {
            AppNotification::deleteNotification(change.document.documentID(), username);
        } else {
            // The try covers a single message, so a store error costs that message only. Other
            // exception types still leave the loop.
            try {
                AppNotification::findOrInsert(change.document.documentID(), username)
                    .fillFromDocument(change.document, username, tracker);
            } catch (const CoreDataServiceErrors&) {
                // This message cannot be stored; the rest still are.
            }
        }
        // Checked after removals and failed messages too, so a round whose last change could not
        // be stored is still saved.
        if (pendingMessages_.roundTaken()) {
            // One save for what waited when the round began.
            CoreDataService::shared().saveContext();
            roundStored = true;
        }
    }
    if (pendingMessages_.empty()) {
        // The save comes before the unsaved flag is cleared. If the run ends between the two, the
        // flag is still set and the next start takes the cached messages again; the other order
        // could lose them.
        CoreDataService::shared().saveContext(); // a keep-only with no change to store
        setMessagesUnsaved(false);
        holdMessageChanges(false); // the list and the badge are told after this turn
        return;
    }
    if (roundStored) {
        // Changes keep coming: what a round stored shows now, not once they stop.
        holdMessageChanges(false);
        AppNotification::didChange().flush();
    }
    // Delivered, and saved turns from now: a run that ends first stores them at its next start.
    // The list and the badge are told once a round is stored.
    setMessagesUnsaved(true);
    holdMessageChanges(true);
    if (messagesPosted_)
        return;
    messagesPosted_ = true;
    // The flag is cleared before storing, otherwise storeMessages would think a turn is still
    // posted and the rest of the queue would stall.
    executor_->post(guarded([this] {
        messagesPosted_ = false;
        storeMessages(messageChangesPerTurn);
    }));
}

void CloudSyncService::holdMessageChanges(bool hold) {
    // Only a real change of state gets through, so each hold is matched by one release however
    // often a turn asks for the same state.
    if (std::exchange(holdingMessageChanges_, hold) == hold)
        return;
    if (hold)
        AppNotification::didChange().hold();
    else
        AppNotification::didChange().release();
}

void CloudSyncService::setMessagesUnsaved(bool unsaved) {
    auto& defaults = platform::UserDefaults::standard();
    const std::string key = User::key(unsavedMessagesKey);
    // This is called on every slice, so the setting is written only when its value differs.
    if (defaults.boolForKey(key) != unsaved)
        defaults.set(key, unsaved);
}

void CloudSyncService::passwordDocumentChanged(const DocumentSnapshot& snapshot) {
    // Cached or absent documents say nothing about the present password, so the preserved flag
    // stays as it is. The same goes for a field that is missing or not a timestamp.
    if (snapshot.metadata.isFromCache || !snapshot.exists())
        return;
    const auto* field = snapshot.field("password_changed");
    const auto* changed = field ? field->get<Timestamp>() : nullptr;
    if (!changed)
        return;
    // The login time keeps its fraction of a second: a change in the same second but before
    // the login is not a change of the password used for it.
    const auto login = Timestamp::fromDate(user.loggedInTimeExact());
    // Equal times count as changed. With a login at 100.5 seconds, a change at 100.2 gives false
    // and one at 100.5 gives true; a login cut to 100 would wrongly give true for 100.2.
    PreservedPreferences(platform::UserDefaults::standard(), user)
        .setPasswordChanged(*changed >= login);
}

void CloudSyncService::dislikeReasonsChanged(const DocumentSnapshot& snapshot) {
    if (snapshot.metadata.isFromCache)
        return;
    const auto decoded = snapshot.decoded<DislikeReasons>();
    if (!decoded.ok()) {
        ErrorSender().capture(decoded.error());
        return;
    }
    // Decoding can succeed without a value; the reasons saved earlier are then kept.
    if (!decoded.value())
        return;
    DislikeReasoner::saveReasons(decoded.value()->reasons);
}

void CloudSyncService::troubleshootTextsChanged(const QuerySnapshot& snapshot) {
    if (snapshot.metadata.isFromCache)
        return;
    // Additions and modifications share the upsert path, so a text delivered again needs no
    // separate case. One save after the loop covers the whole snapshot.
    for (const auto& change : snapshot.documentChanges) {
        if (change.type == DocumentChange::Type::Removed)
            AppError::deleteAppError(change.document);
        else
            AppError::upsertAppError(change.document);
    }
    CoreDataService::shared().saveContext();
}
