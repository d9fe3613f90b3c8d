#pragma once

#include "app/core/LocationServer.h"
#include "app/locations/ZephBPC.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

// The location lists' search: a row matches a search text when its name or its code contains
// the text, ignoring case and diacritics, and it satisfies every active condition. Matching is
// structured: what the user types is only ever compared, never read as a query. The names and
// codes are folded once, when rows are indexed (once per load).
class LocationSearch {
public:
    // A row's field equal to a value, e.g. "p2p" == true.
    struct Condition {
        std::string key;
        ZephBPC::Server::KeyValue value;
        bool matches(const ZephBPC::Server& server) const;
        friend bool operator==(const Condition&, const Condition&) = default;
    };
    using Conditions = std::vector<Condition>;

    // The text as compared: decomposed (NFKD), combining marks dropped, case folded.
    static QString folded(std::string_view text);

    // Folds the names and codes of the rows, in order.
    void index(const ZephBPC::Servers& rows);
    bool isIndexed(const ZephBPC::Servers& rows) const { return rows == rows_; }

    // The indexed rows that contain `text` (empty: every row) and meet every condition, in
    // order.
    ZephBPC::Servers matching(std::string_view text, const Conditions& conditions) const;
    // The rows that meet every condition, in order.
    static ZephBPC::Servers filtered(const ZephBPC::Servers& rows, const Conditions& conditions);

private:
    struct Entry {
        QString name;
        QString code;
    };
    ZephBPC::Servers rows_;
    std::vector<Entry> entries_;
};
