#pragma once

#include "app/cloud/AppNotificationPredicate.h"
#include "app/cloud/DocumentSet.h"
#include "app/cloud/DocumentSnapshot.h"
#include "app/cloud/EntityChangeSignal.h"
#include "app/core/EventTracker.h"
#include "platform/observable/Observable.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One in-app message of entity "AppNotification" in the shared store (CoreDataService): a row
// of one VPN user name with the window of application versions that show it. Rows are read as
// values; the operations below write through to the shared context's pending changes, which
// the callers' saves commit. Ids and user names are compared exactly. Main queue only.
class AppNotification {
public:
    using Date = std::chrono::system_clock::time_point;
    static constexpr const char* entityName = "AppNotification";

    enum class Sort {
        insertion,          // the store's order
        idAscending,        // the badge's order
        createdAtDescending // the list's order: newest first
    };

    double appVersionFrom = 0;
    double appVersionTo = 0;
    std::optional<std::string> id;
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::optional<std::string> category;
    std::optional<std::string> type; // "temporary", "persistant" or any other text
    std::optional<Date> createdAt;
    std::optional<std::string> ctaPrimaryAction;
    std::optional<std::string> ctaPrimaryTitle;
    std::optional<std::string> ctaPrimaryValue;
    std::optional<std::string> ctaSecondaryTitle;
    std::optional<std::string> ctaSecondaryAction;
    std::optional<std::string> ctaSecondaryValue;
    std::optional<std::string> icon;
    bool closed = false;
    bool seen = false;
    bool clicked = false;
    std::optional<std::string> username;

    // The longest texts kept, in characters: longer ones are cut on a character boundary. A
    // call-to-action value (an address, an application id) longer than its limit is dropped
    // rather than cut, as a cut one would lead elsewhere.
    static constexpr std::size_t maximumTitleLength = 200;
    static constexpr std::size_t maximumMessageLength = 5000;
    static constexpr std::size_t maximumValueLength = 2048;
    static constexpr std::size_t maximumWordLength = 200; // category, type, actions, icon

    // The row's key in the store (0 for a row that is not stored).
    std::int64_t objectID() const { return objectID_; }

    // The rows of the current VPN user name whose version window holds this application's
    // version (the bundle's short version as a version number).
    static AppNotificationPredicate currentUserPredicate();
    // The VPN user name of the signed-in account, "" when there is none.
    static std::string currentUsername();

    // A dotted version as one number: the pieces between "." (empty ones dropped) weighted 1,
    // 1e-5, 1e-10, ...; a piece that is not wholly a decimal number counts 0; absent text is 0.
    static double versionNumber(const std::optional<std::string>& text);

    // The first row of the current user with this id, else a new row (attributes at their
    // defaults). Throws CoreDataServiceErrors(EntityDescriptionIsNil) when the store has no such
    // entity.
    static AppNotification findOrInsert(const std::string& id);
    // The same for a user name read already (a listener's batch reads it once).
    static AppNotification findOrInsert(const std::string& id, const std::string& username);
    // Sets the texts, date, user and version window from the document (missing or mistyped
    // fields give "", the time of filling and 0), keeps closed/seen/clicked, and sends
    // "app_receive_notification". Does not save.
    void fillFromDocument(const DocumentSnapshot& document);
    // The same with the current user name and a tracker that a listener's batch made once.
    void fillFromDocument(const DocumentSnapshot& document, const std::string& username,
                          EventTracker& tracker);
    // Deletes the first row of the current user with this id, if any; then saves.
    static void deleteNotification(const std::string& id);
    // The same for a user name read already, without the save (a listener's batch saves once).
    static void deleteNotification(const std::string& id, const std::string& username);
    // Deletes the user's rows whose id is not a document of the collection (as the service holds
    // it whole). Does not save.
    static void keepOnly(const DocumentSet& collection, const std::string& username);
    // Marks the current user's open "temporary" rows seen and closed; then saves.
    static void closeTemporaryNotifications();

    // The rows matching `predicate` in `sort`'s order; the first `limit` of them when given.
    static std::vector<AppNotification> fetch(const AppNotificationPredicate& predicate = {},
                                              Sort sort = Sort::insertion,
                                              std::optional<std::size_t> limit = std::nullopt);
    static std::int64_t count(const AppNotificationPredicate& predicate = {});

    // Row actions: written to the pending changes (saved at the next save of the context), and
    // told as the user's (also while the service's changes are held).
    void setSeen(bool value);
    void setClosed(bool value);

    // Told after each batch of changes to the entity.
    static EntityChangeSignal& didChange();
    // Whether the service's latest messages were refused for their size (too large to take), so
    // that the stored ones may not be all of them: set by the message listener, cleared by the
    // next messages it takes, shown by the messages page. Main queue only.
    static platform::Observable<bool>& incomplete();

private:
    void update(const std::string& assignments, std::vector<ManagedObjectContext::Value> values);
    static void deleteRow(std::int64_t objectID);
    // Cuts the texts to the lengths above.
    void capTexts();

    std::int64_t objectID_ = 0;
};
