/*
 * Reads and writes the stored error texts through the shared CoreDataService context and turns an
 * error code into the text to show. Lookups go through select, which copies rows into AppError
 * values, and findAppError falls back from a specific row to the generic one and then to built-in
 * text. Document changes arrive through upsertAppError and deleteAppError, which write to the
 * context and mark didChange but leave saving to the caller. An objectID_ or key of 0 stands for
 * no stored row throughout.
 */
#include "app/cloud/AppError.h"

#include "app/cloud/StoreRow.h"

#include "app/core/CoreDataService.h"
#include "app/core/WebPageAddress.h"
#include "platform/bundle/Bundle.h"
#include "platform/log/Log.h"

#include <cmath>

using Value = ManagedObjectContext::Value;

namespace {

// The order is fixed: select reads these columns by position, from Z_PK at 0 to secondaryCta at 9,
// so a change here needs the same change there.
const char* const columns =
    "Z_PK, id, domain, code, title, message, url, action, primaryCta, secondaryCta";

ManagedObjectContext& context() {
    return CoreDataService::shared().managedObjectContext();
}

} // namespace

// The condition is pasted into the SQL as it is, so values belong in the bindings for ?1, ?2 and
// so on. A failed fetch gives an empty list, just like no match.
std::vector<AppError> AppError::select(const std::string& condition,
                                       const std::vector<Value>& bindings) {
    std::vector<AppError> rows;
    const auto fetched =
        context().fetch(std::string("SELECT ") + columns + " FROM AppError " + condition, bindings);
    if (!fetched.ok())
        return rows;
    for (const auto& values : fetched.value()) {
        const StoreRow row(values);
        AppError error;
        error.objectID_ = row.integer(0);
        error.id = row.text(1);
        error.domain = row.text(2);
        error.code = row.integer(3);
        error.title = row.text(4);
        error.message = row.text(5);
        error.url = row.text(6);
        error.action = row.text(7);
        error.primaryCta = row.text(8);
        error.secondaryCta = row.text(9);
        rows.push_back(std::move(error));
    }
    return rows;
}

namespace {

std::int64_t key(const std::string& condition, const std::vector<Value>& bindings) {
    const auto fetched = context().fetch("SELECT Z_PK FROM AppError " + condition, bindings);
    if (!fetched.ok() || fetched.value().empty())
        return 0;
    return StoreRow(fetched.value().front()).integer(0);
}

// A whole number counts; a fraction, text or anything else is 0.
std::int64_t codeField(const DocumentSnapshot& document) {
    const auto* value = document.field("code");
    if (!value)
        return 0;
    if (const auto* number = value->get<std::int64_t>())
        return *number;
    // The bounds lie just inside the std::int64_t range of about 9.22e18, so the cast cannot
    // overflow, and isfinite rules out NaN and infinity. 404.0 gives 404, while 404.5 gives 0.
    if (const auto* number = value->get<double>())
        if (std::isfinite(*number) && std::trunc(*number) == *number && *number >= -9.2e18 &&
            *number <= 9.2e18)
            return static_cast<std::int64_t>(*number);
    return 0;
}

} // namespace

EntityChangeSignal& AppError::didChange() {
    static EntityChangeSignal signal;
    return signal;
}

AppError AppError::defaultAppError(std::int64_t code) {
    // id, domain and objectID_ stay unset, which marks the value as not stored.
    AppError error;
    error.code = code;
    error.title = "Cannot Connect";
    error.message = "Oops, something went wrong with the server. (Error Code " +
                    std::to_string(code) + ")";
    error.primaryCta = "Troubleshoot";
    error.secondaryCta = "";
    error.action = "troubleshoot";
    error.url =
        WebPageAddress::productWebURL() + "/applinks/error-support?source=zeph&error_code=n1";
    return error;
}

std::string AppError::fillGenericMessage(const std::string& format, std::int64_t code) {
    std::string filled = format;
    // Plain text replacement, not printf formatting: "Error %d (%d)" with code 42 becomes "Error
    // 42 (%d)". A text without "%d" comes back unchanged.
    if (const auto at = filled.find("%d"); at != std::string::npos)
        filled.replace(at, 2, std::to_string(code));
    return filled;
}

AppError AppError::findAppError(std::optional<std::int64_t> code) {
    if (!code)
        return defaultAppError(99999);
    const auto rows = select("WHERE (code = ?1 OR code = ?2) AND domain = ?3 ORDER BY code, Z_PK",
                             {*code, genericCode, std::string(lookupDomain)});
    if (rows.empty())
        return defaultAppError(*code);
    // The generic code sorts before any code greater than -99999, so the last row is a specific
    // one if there is one. For code 12, rows (-99999, key 3), (12, key 5) and (12, key 9) give key
    // 9; without the two 12s, key 3 is chosen and its message filled.
    AppError chosen = rows.back();
    if (chosen.code == genericCode)
        chosen.message = fillGenericMessage(chosen.message.value_or(""), *code);
    return chosen;
}

AppError AppError::findOrInsert(const std::string& id) {
    if (auto rows = select("WHERE id = ?1 ORDER BY Z_PK LIMIT 1", {id}); !rows.empty())
        return rows.front();
    AppError row;
    if (auto error = context().execute("INSERT INTO AppError DEFAULT VALUES"))
        platform::printLine("AppError: cannot insert a row: " + error->message);
    else
        row.objectID_ = context().lastInsertRowid();
    didChange().mark();
    return row;
}

void AppError::upsertAppError(const DocumentSnapshot& document) {
    // A new row does not carry the document's id yet; the update below writes it, so that later
    // lookups find the row.
    AppError row = findOrInsert(document.documentID());
    if (row.objectID_ == 0)
        return;
    const auto error = context().execute(
        "UPDATE AppError SET id = ?1, domain = ?2, code = ?3, title = ?4, message = ?5, "
        "primaryCta = ?6, secondaryCta = ?7, action = ?8, url = ?9 WHERE Z_PK = ?10",
        {document.documentID(), document.text("domain"), codeField(document),
         document.text("title"), document.text("message"),
         document.text("primary_cta"), document.text("secondary_cta"),
         document.text("action"), document.text("url"), row.objectID_});
    if (error)
        platform::printLine("AppError: cannot update a row: " + error->message);
    didChange().mark();
}

void AppError::deleteAppError(const DocumentSnapshot& document) {
    // With duplicates under keys 4 and 7 this removes 7, while findOrInsert picks 4; the older row
    // stays.
    const auto last = key("WHERE id = ?1 ORDER BY Z_PK DESC LIMIT 1", {document.documentID()});
    if (last == 0)
        return;
    if (auto error = context().execute("DELETE FROM AppError WHERE Z_PK = ?1", {last}))
        platform::printLine("AppError: cannot delete a row: " + error->message);
    didChange().mark();
}
