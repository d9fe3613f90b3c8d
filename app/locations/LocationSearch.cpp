/*
 * Filters location rows by search text and field conditions. index() stores the rows with folded
 * copies of their names and codes; matching() folds the typed text the same way and looks for it
 * in those copies, while conditions are checked on the row itself. Call index() before matching(),
 * and again after a name or code changes, since the folded copies do not follow the row.
 */
#include "app/locations/LocationSearch.h"
#include "app/locations/ZephBPC.h"

#include <algorithm>

namespace {

bool isMark(QChar c) {
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

bool meetsAll(const ZephBPC::Server& server, const LocationSearch::Conditions& conditions) {
    // With no conditions all_of is true, so a row then passes on its text alone.
    return std::all_of(conditions.begin(), conditions.end(),
                       [&](const auto& condition) { return condition.matches(server); });
}

} // namespace

bool LocationSearch::Condition::matches(const ZephBPC::Server& server) const {
    const auto field = server.valueView(key);
    if (!field)
        return false;
    return std::visit(
        [&](const auto& have) {
            using Have = std::decay_t<decltype(have)>;
            // Text fields are seen as a view but wanted as a std::string, hence the separate
            // branch. A wanted value of another type than the field, such as a bool against text,
            // does not match.
            if constexpr (std::is_same_v<Have, std::string_view>) {
                const auto* want = std::get_if<std::string>(&value);
                return want && *want == have;
            } else {
                const auto* want = std::get_if<Have>(&value);
                return want && *want == have;
            }
        },
        *field);
}

QString LocationSearch::folded(std::string_view text) {
    QString decomposed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                             .normalized(QString::NormalizationForm_KD);
    // Marks can be dropped only after decomposition has split them from their letters: "São"
    // becomes "sao" once the case is folded.
    decomposed.removeIf(isMark);
    return decomposed.toCaseFolded();
}

void LocationSearch::index(const ZephBPC::Servers& rows) {
    rows_ = rows;
    entries_.clear();
    entries_.reserve(rows.size());
    // A null row gets an empty entry, so that entries_[i] still belongs to rows_[i].
    for (const auto& row : rows)
        entries_.push_back(row ? Entry{folded(row->name), folded(row->code)} : Entry{});
}

ZephBPC::Servers LocationSearch::matching(std::string_view text,
                                          const Conditions& conditions) const {
    // Text made of combining marks alone folds to nothing and so matches like an empty search.
    const QString wanted = folded(text);
    ZephBPC::Servers found;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& row = rows_[i];
        if (!row)
            continue;
        const Entry& entry = entries_[i];
        if ((entry.name.contains(wanted) || entry.code.contains(wanted)) &&
            meetsAll(*row, conditions))
            found.push_back(row);
    }
    return found;
}

ZephBPC::Servers LocationSearch::filtered(const ZephBPC::Servers& rows,
                                          const Conditions& conditions) {
    ZephBPC::Servers found;
    for (const auto& row : rows)
        if (row && meetsAll(*row, conditions))
            found.push_back(row);
    return found;
}
