#pragma once

#include "app/cloud/DocumentSnapshot.h"
#include "app/cloud/EntityChangeSignal.h"
#include "app/core/CoreDataService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A troubleshooting text of entity "AppError" in the shared store (CoreDataService), chosen by
// the error code of a failed connection: title, message, button titles, a follow-up action and
// a help link. The cloud listener keeps the rows; findAppError picks one. Main queue only.
class AppError {
public:
    static constexpr const char* entityName = "AppError";
    // The code of a domain's generic row, whose message takes the requested code.
    static constexpr std::int64_t genericCode = -99999;
    // The only domain that is looked up.
    static constexpr const char* lookupDomain = "zeph";

    std::optional<std::string> id;
    std::optional<std::string> domain;
    std::int64_t code = 0;
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::optional<std::string> url;
    std::optional<std::string> action; // "troubleshoot", "support", ...
    std::optional<std::string> primaryCta;
    std::optional<std::string> secondaryCta; // empty: no second button

    std::int64_t objectID() const { return objectID_; }

    // The text for a code: the stored "zeph" row of that code (the last stored of several), else
    // the stored "zeph" generic row with its message filled with the code, else the built-in
    // text. No code: the built-in text for 99999. Never fails.
    static AppError findAppError(std::optional<std::int64_t> code);
    // The built-in text for a code; not stored. Its help link is on the product's web site
    // (WebPageAddress::productWebURL).
    static AppError defaultAppError(std::int64_t code);
    // A generic message with the code in place of its first "%d"; every other character,
    // "%" included, stays as it is.
    static std::string fillGenericMessage(const std::string& format, std::int64_t code);

    // Sets a row (the first with the document's id, else a new one) from the document; missing
    // or mistyped fields give "" and 0. Does not save.
    static void upsertAppError(const DocumentSnapshot& document);
    // Deletes the last row with the document's id, if any. Does not save.
    static void deleteAppError(const DocumentSnapshot& document);
    // The first row with this id, else a new row (stored with its defaults).
    static AppError findOrInsert(const std::string& id);

    // Told after each batch of changes to the entity.
    static EntityChangeSignal& didChange();

private:
    static std::vector<AppError> select(const std::string& condition,
                                        const std::vector<ManagedObjectContext::Value>& bindings);

    std::int64_t objectID_ = 0;
};
