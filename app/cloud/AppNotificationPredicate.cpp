/*
 * Merges message filters and turns one into an SQL WHERE clause. The clause text and the bound
 * values grow together, so both must go to the same statement.
 */
#include "app/cloud/AppNotificationPredicate.h"

AppNotificationPredicate
AppNotificationPredicate::operator&&(const AppNotificationPredicate& other) const {
    AppNotificationPredicate both = *this;
    // The test is on the optional, not on what it holds: a right-hand closed set to false still
    // replaces true, and an unset one leaves the left value alone.
    const auto take = [](auto& mine, const auto& theirs) {
        if (theirs)
            mine = theirs;
    };
    take(both.versionWithin, other.versionWithin);
    take(both.username, other.username);
    take(both.id, other.id);
    take(both.type, other.type);
    take(both.closed, other.closed);
    take(both.seen, other.seen);
    return both;
}

std::string AppNotificationPredicate::sql(std::vector<ManagedObjectContext::Value>& bindings) const {
    std::vector<std::string> conditions;
    const auto bind = [&](const std::string& condition, ManagedObjectContext::Value value) {
        bindings.push_back(std::move(value));
        // The number is read after the push, so it is the value's 1-based position: if the caller
        // already bound two values, the first condition here ends in ?3.
        conditions.push_back(condition + " ?" + std::to_string(bindings.size()));
    };
    if (versionWithin) {
        bind("appVersionFrom <=", *versionWithin);
        bind("appVersionTo >=", *versionWithin);
    }
    if (username)
        bind("username =", *username);
    if (id)
        bind("id =", *id);
    if (type)
        bind("type =", *type);
    if (closed)
        bind("closed =", std::int64_t{*closed});
    if (seen)
        bind("seen =", std::int64_t{*seen});
    std::string text;
    for (const auto& condition : conditions)
        text += (text.empty() ? " WHERE " : " AND ") + condition;
    return text;
}
