/*
 * Stores in-app messages per VPN user name and reads them back as values, all through the shared
 * CoreDataService context. A service document is taken in by findOrInsert, which finds or makes
 * the row, followed by fillFromDocument, which sets the fields, caps the texts, writes the row and
 * sends a tracking event. Queries combine an AppNotificationPredicate with a sort and a limit, and
 * versions are compared as single numbers from versionNumber. Writes mark didChange, and those
 * made for the user's own actions call markUserChange. Only the one-argument deleteNotification
 * and closeTemporaryNotifications save; elsewhere the caller must.
 */
#include "app/cloud/AppNotification.h"

#include "app/cloud/StoreRow.h"

#include "app/core/User.h"
#include "platform/bundle/Bundle.h"
#include "platform/log/Log.h"
#include "platform/text/Graphemes.h"

#include <algorithm>
#include <charconv>

using Value = ManagedObjectContext::Value;

namespace {

// fetch reads these by position, Z_PK at 0 to username at 19, so the order here and the indices
// there must change together.
const char* const columns =
    "Z_PK, appVersionFrom, appVersionTo, id, title, message, category, type, createdAt, "
    "ctaPrimaryAction, ctaPrimaryTitle, ctaPrimaryValue, ctaSecondaryTitle, ctaSecondaryAction, "
    "ctaSecondaryValue, icon, closed, seen, clicked, username";

ManagedObjectContext& context() {
    return CoreDataService::shared().managedObjectContext();
}

// Keeps an absent text apart from an empty one: nullopt is bound as std::monostate, "" as a text.
Value optionalText(const std::optional<std::string>& value) {
    return value ? Value(*value) : Value(std::monostate{});
}

// The text cut after `limit` characters, never inside one.
void cut(std::optional<std::string>& text, std::size_t limit) {
    if (!text || text->size() <= limit)
        return; // a character takes at least one byte
    // More bytes than the limit need not mean more characters: 150 two-byte characters take 300
    // bytes, yet with a limit of 200 the prefix is whole and the text stays uncut.
    const auto prefix = platform::text::graphemePrefix(*text, limit);
    if (!prefix.whole)
        text->resize(prefix.bytes);
}

// The text dropped (made empty) when it is longer than `limit` characters.
void dropWhenLonger(std::optional<std::string>& text, std::size_t limit) {
    // The result is an empty text, not an absent one.
    if (text && text->size() > limit && !platform::text::graphemePrefix(*text, limit).whole)
        text->clear();
}

// The store keeps dates as a double of seconds, which dateFrom turns back. For present-day dates a
// double steps by about 0.24 microseconds, so finer clock ticks do not survive the round trip.
double secondsSince1970(AppNotification::Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

AppNotification::Date dateFrom(double seconds) {
    return AppNotification::Date(std::chrono::duration_cast<AppNotification::Date::duration>(
        std::chrono::duration<double>(seconds)));
}

// A whole piece of a version: an optional sign, digits, and an optional exponent.
bool isDecimalNumber(std::string_view piece) {
    std::size_t i = 0;
    // Moves i past a run of digits and tells whether there was at least one, so a sign or an "e"
    // with nothing after it fails.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9')
            ++i;
        return i > start;
    };
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-'))
        ++i;
    if (!digits())
        return false;
    if (i < piece.size() && (piece[i] == 'e' || piece[i] == 'E')) {
        ++i;
        if (i < piece.size() && (piece[i] == '+' || piece[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    // Leftover characters reject the whole piece: "12" and "1e3" pass, "3-beta" does not.
    return i == piece.size();
}

double pieceValue(std::string_view piece) {
    // Checked first because std::from_chars would also take "inf" or the leading 3 of "3-beta". It
    // also rules out an empty piece, which front() below could not take.
    if (!isDecimalNumber(piece))
        return 0;
    // std::from_chars accepts a leading minus but no plus, so "+3" needs its sign removed to give
    // 3.
    if (piece.front() == '+')
        piece.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size())
        return 0; // out of range
    return value;
}

} // namespace

EntityChangeSignal& AppNotification::didChange() {
    static EntityChangeSignal signal;
    return signal;
}

// One flag for the whole process, made on first use and false until set.
platform::Observable<bool>& AppNotification::incomplete() {
    static platform::Observable<bool> refused{false};
    return refused;
}

std::string AppNotification::currentUsername() {
    // What a User built now answers, read without building one.
    return platform::UserDefaults::standard().stringForKey(User::key("vpnUsername")).value_or("");
}

AppNotificationPredicate AppNotification::currentUserPredicate() {
    AppNotificationPredicate predicate;
    // Uses the same versionNumber scale as the bounds that fillFromDocument stores, so the two can
    // be compared directly.
    predicate.versionWithin = versionNumber(platform::Bundle::main()->shortVersion());
    predicate.username = currentUsername();
    return predicate;
}

// Adds the pieces from left to right, each counted piece weighing 1e-5 of the one before: "2.10.3"
// gives 2 + 0.0001 + 0.0000000003. So "2.9" (2.00009) sorts below "2.10" (2.0001), unlike in a
// plain decimal reading. The order holds while later pieces stay below 100000.
double AppNotification::versionNumber(const std::optional<std::string>& text) {
    if (!text)
        return 0;
    double result = 0;
    double weight = 1.0;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto dot = rest.find('.');
        const auto piece = rest.substr(0, dot);
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
        // An empty piece does not use up a weight, so "1..2" equals "1.2". A piece that is no
        // number does: "1.x.2" gives 1 + 0 + 2e-10.
        if (piece.empty())
            continue;
        result += pieceValue(piece) * weight;
        weight *= 1e-5;
    }
    return result;
}

std::vector<AppNotification> AppNotification::fetch(const AppNotificationPredicate& predicate,
                                                    Sort sort, std::optional<std::size_t> limit) {
    std::vector<Value> bindings;
    // predicate.sql adds its values to bindings while it builds the condition, so it has to run
    // before the fetch below.
    std::string sql =
        std::string("SELECT ") + columns + " FROM AppNotification" + predicate.sql(bindings);
    // Z_PK settles ties, so rows with equal ids or dates keep a fixed order and a limit cuts at a
    // predictable row.
    switch (sort) {
    case Sort::insertion:
        sql += " ORDER BY Z_PK";
        break;
    case Sort::idAscending:
        sql += " ORDER BY id, Z_PK";
        break;
    case Sort::createdAtDescending:
        sql += " ORDER BY createdAt DESC, Z_PK";
        break;
    }
    if (limit)
        sql += " LIMIT " + std::to_string(*limit);
    const auto rows = context().fetch(sql, bindings);
    std::vector<AppNotification> list;
    if (!rows.ok())
        return list; // a failed fetch counts as no match
    for (const auto& fetched : rows.value()) {
        const StoreRow row(fetched);
        AppNotification n;
        n.objectID_ = row.integer(0);
        n.appVersionFrom = row.real(1);
        n.appVersionTo = row.real(2);
        n.id = row.text(3);
        n.title = row.text(4);
        n.message = row.text(5);
        n.category = row.text(6);
        n.type = row.text(7);
        // A missing date stays nullopt instead of turning into the start of 1970.
        if (!row.isNull(8))
            n.createdAt = dateFrom(row.real(8));
        n.ctaPrimaryAction = row.text(9);
        n.ctaPrimaryTitle = row.text(10);
        n.ctaPrimaryValue = row.text(11);
        n.ctaSecondaryTitle = row.text(12);
        n.ctaSecondaryAction = row.text(13);
        n.ctaSecondaryValue = row.text(14);
        n.icon = row.text(15);
        n.closed = row.flag(16);
        n.seen = row.flag(17);
        n.clicked = row.flag(18);
        n.username = row.text(19);
        // Shortens only the returned value; the stored row keeps its full texts until it is filled
        // again.
        n.capTexts(); // rows stored before the limits
        list.push_back(std::move(n));
    }
    return list;
}

std::int64_t AppNotification::count(const AppNotificationPredicate& predicate) {
    std::vector<Value> bindings;
    const auto rows =
        context().fetch("SELECT count(*) FROM AppNotification" + predicate.sql(bindings), bindings);
    // A failed count gives 0, the same as no matching rows.
    if (!rows.ok() || rows.value().empty())
        return 0;
    return StoreRow(rows.value().front()).integer(0);
}

AppNotification AppNotification::findOrInsert(const std::string& id) {
    return findOrInsert(id, currentUsername());
}

AppNotification AppNotification::findOrInsert(const std::string& id, const std::string& username) {
    AppNotificationPredicate mine;
    mine.username = username;
    mine.id = id;
    // Insertion order with a limit of 1 picks the lowest key, the same row that deleteNotification
    // removes when there are duplicates.
    if (auto found = fetch(mine, Sort::insertion, 1); !found.empty())
        return std::move(found.front());
    auto& store = context();
    store.requireEntity(entityName);
    AppNotification row;
    if (auto error = store.execute("INSERT INTO AppNotification DEFAULT VALUES")) {
        // A row that cannot be made is skipped by the caller like one without an entity.
        platform::printLine("AppNotification: cannot insert a row: " + error->message);
        throw CoreDataServiceErrors(CoreDataServiceErrors::Case::EntityDescriptionIsNil);
    }
    // The returned value has only its key; id and username are still unset, and fillFromDocument
    // has to write them before a later lookup can find the row by them.
    row.objectID_ = store.lastInsertRowid();
    didChange().mark();
    return row;
}

// Runs one UPDATE on this row. The assignments must number their parameters from ?1 without gaps,
// because the key is appended last and takes the next number: one value puts it at ?2, the sixteen
// of fillFromDocument at ?17. A value without a stored row is left alone, and a failed write is
// only logged.
void AppNotification::update(const std::string& assignments, std::vector<Value> values) {
    if (objectID_ == 0)
        return;
    values.emplace_back(std::in_place_type<std::int64_t>, objectID_);
    const std::string sql = "UPDATE AppNotification SET " + assignments + " WHERE Z_PK = ?" +
                            std::to_string(values.size());
    if (auto error = context().execute(sql, values))
        platform::printLine("AppNotification: cannot update a row: " + error->message);
    didChange().mark();
}

// For a single document: reads the user name and makes a tracker just for this call.
void AppNotification::fillFromDocument(const DocumentSnapshot& document) {
    EventTracker tracker;
    fillFromDocument(document, currentUsername(), tracker);
}

void AppNotification::fillFromDocument(const DocumentSnapshot& document,
                                       const std::string& currentUser, EventTracker& tracker) {
    id = document.documentID();
    title = document.text("title");
    message = document.text("message");
    category = document.text("category");
    type = document.text("type");
    ctaPrimaryTitle = document.text("cta_primary_title");
    ctaPrimaryAction = document.text("cta_primary_action");
    ctaPrimaryValue = document.text("cta_primary_value");
    ctaSecondaryTitle = document.text("cta_secondary_title");
    ctaSecondaryAction = document.text("cta_secondary_action");
    ctaSecondaryValue = document.text("cta_secondary_value");
    icon = document.text("icon");
    const auto* created = document.field("created_at");
    const auto* stamp = created ? created->get<Timestamp>() : nullptr;
    // A missing or mistyped date falls back to now, so createdAt is set from here on and can be
    // dereferenced in the update.
    createdAt = stamp ? stamp->date() : std::chrono::system_clock::now();
    username = currentUser;
    // Only a string counts as a version; a numeric field gives 0.0, just like a missing one.
    const auto version = [&](const char* name) {
        const auto* value = document.field(name);
        const auto* string = value ? value->get<std::string>() : nullptr;
        return string ? versionNumber(*string) : 0.0;
    };
    appVersionFrom = version("app_version_from");
    appVersionTo = version("app_version_to");
    // Has to come before the update and the event, so that both the store and the tracker get the
    // shortened texts.
    capTexts();

    // The values follow the parameter numbers, so a new column needs a change in both lists.
    // closed, seen and clicked are left out, so a message delivered again keeps what the user did
    // with it.
    update("id = ?1, title = ?2, message = ?3, category = ?4, type = ?5, ctaPrimaryTitle = ?6, "
           "ctaPrimaryAction = ?7, ctaPrimaryValue = ?8, ctaSecondaryTitle = ?9, "
           "ctaSecondaryAction = ?10, ctaSecondaryValue = ?11, icon = ?12, createdAt = ?13, "
           "username = ?14, appVersionFrom = ?15, appVersionTo = ?16",
           {optionalText(id), optionalText(title), optionalText(message), optionalText(category),
            optionalText(type), optionalText(ctaPrimaryTitle), optionalText(ctaPrimaryAction),
            optionalText(ctaPrimaryValue), optionalText(ctaSecondaryTitle),
            optionalText(ctaSecondaryAction), optionalText(ctaSecondaryValue), optionalText(icon),
            secondsSince1970(*createdAt), optionalText(username), appVersionFrom, appVersionTo});

    const auto value = [](const std::optional<std::string>& attribute) {
        return platform::DefaultsValue(attribute.value_or(""));
    };
    // Sent on every fill, also when a known message is updated, and even if the write above
    // failed, since update reports no result.
    tracker.track(EventTracker::Event::receiveNotification,
                  EventTracker::Properties{
                      {"message_id", value(id)},
                      {"title", value(title)},
                      {"type", value(type)},
                      {"icon", value(icon)},
                      {"category", value(category)},
                      {"body", value(message)},
                      {"cta_primary_title", value(ctaPrimaryTitle)},
                      {"cta_secondary_title", value(ctaSecondaryTitle)},
                      {"cta_primary_action", value(ctaPrimaryAction)},
                      {"cta_secondary_action", value(ctaSecondaryAction)},
                      {"cta_primary_destination", value(ctaPrimaryValue)},
                      {"cta_secondary_destination", value(ctaSecondaryValue)},
                      {"origin", platform::DefaultsValue("firestore")},
                  });
}

// id and username are not capped: they are matched exactly, and a shortened one would no longer
// find its row.
void AppNotification::capTexts() {
    cut(title, maximumTitleLength);
    cut(message, maximumMessageLength);
    for (auto* text : {&ctaPrimaryTitle, &ctaSecondaryTitle})
        cut(*text, maximumTitleLength);
    for (auto* text : {&category, &type, &ctaPrimaryAction, &ctaSecondaryAction, &icon})
        cut(*text, maximumWordLength);
    for (auto* text : {&ctaPrimaryValue, &ctaSecondaryValue})
        dropWhenLonger(*text, maximumValueLength);
}

void AppNotification::deleteNotification(const std::string& id) {
    deleteNotification(id, currentUsername());
    // Saves even when no row matched, and with it any other changes pending in the shared context.
    CoreDataService::shared().saveContext();
}

void AppNotification::deleteNotification(const std::string& id, const std::string& username) {
    const auto found = context().fetch(
        "SELECT Z_PK FROM AppNotification WHERE username = ?1 AND id = ?2 ORDER BY Z_PK LIMIT 1",
        {username, id});
    if (found.ok() && !found.value().empty())
        deleteRow(StoreRow(found.value().front()).integer(0));
}

void AppNotification::keepOnly(const DocumentSet& collection, const std::string& username) {
    const auto rows =
        context().fetch("SELECT Z_PK, id FROM AppNotification WHERE username = ?1", {username});
    // A failed fetch deletes nothing. An empty collection, on the other hand, removes all rows of
    // this user.
    if (!rows.ok())
        return;
    for (const auto& fetched : rows.value()) {
        const StoreRow row(fetched);
        const auto id = row.text(1);
        // A row without an id can match no document, so it goes too.
        if (!id || !collection.find(*id))
            deleteRow(row.integer(0));
    }
}

// Shared by deleteNotification and keepOnly; it does not save, so that a batch can delete many
// rows and save once.
void AppNotification::deleteRow(std::int64_t objectID) {
    if (auto error = context().execute("DELETE FROM AppNotification WHERE Z_PK = ?1", {objectID}))
        platform::printLine("AppNotification: cannot delete a row: " + error->message);
    didChange().mark();
}

void AppNotification::closeTemporaryNotifications() {
    // execute returns an error or nothing, so the negation means success, and only then is the
    // change told. Rows already closed are not touched, and the save follows either way.
    if (!context().execute("UPDATE AppNotification SET seen = 1, closed = 1 "
                           "WHERE username = ?1 AND closed = 0 AND type = 'temporary'",
                           {currentUsername()}))
        didChange().markUserChange();
    CoreDataService::shared().saveContext();
}

void AppNotification::setSeen(bool value) {
    seen = value;
    // The flag is bound as the integer 1 or 0. update marks an ordinary change, and the line after
    // it tells the same change as the user's.
    update("seen = ?1", {std::int64_t{value}});
    didChange().markUserChange();
}

void AppNotification::setClosed(bool value) {
    closed = value;
    update("closed = ?1", {std::int64_t{value}});
    didChange().markUserChange();
}
