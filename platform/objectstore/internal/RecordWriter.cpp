/*
 * Stores records with everything their links and lists reach. add() first walks the graph through
 * discover(), which makes one Node per record and merges records of the same class and primary
 * key. Rows are then written in the order found; a link to a row not yet known is stored as null,
 * noted in linkFixups_ and set by an update afterwards. List elements come last, when the rows
 * they refer to are known. In bulk mode loadRows() numbers all rows beforehand, so no link needs a
 * second write.
 */
#include "platform/objectstore/internal/RecordWriter.h"

#include "platform/objectstore/internal/SqlError.h"

#include <algorithm>

namespace platform::objectstore::internal {

namespace {

[[noreturn]] void invalid(const std::string& message) {
    throw StoreFailure(makeError(ObjectStoreError::InvalidRecord, message));
}

// The records a record's links and lists reach, in field order.
template <class F> void forEachReached(const Record& record, const F& visit) {
    for (const Field& field : record.recordClass().fields()) {
        if (field.kind() == FieldKind::Link) {
            if (const Record* target = std::get<const Record*>(field.view(record)))
                visit(field, target);
        } else if (field.kind() == FieldKind::List) {
            const ListView list = std::get<ListView>(field.view(record));
            for (std::size_t i = 0, n = list.size(); i < n; ++i)
                if (const Record* element = list[i])
                    visit(field, element);
        }
    }
}

} // namespace

// The class must have a primary key. A text key is a view into the record, so it must not outlive
// it. An absent key is a value too, and two of them compare equal.
RecordWriter::KeyView RecordWriter::keyViewOf(const Record& record) {
    const ValueView value = record.recordClass().primaryKey()->view(record);
    if (auto* text = std::get_if<const std::string*>(&value))
        return std::string_view(**text);
    if (auto* integer = std::get_if<std::int64_t>(&value))
        return *integer;
    return std::monostate{};
}

// Mixes the class, the type of the key and its value. The hash only selects candidates;
// findByKey() decides.
std::uint64_t RecordWriter::hashOf(const RecordClass* cls, const KeyView& key) {
    const std::size_t value =
        std::visit([](const auto& v) { return std::hash<std::decay_t<decltype(v)>>()(v); }, key);
    const std::uint64_t hash = (std::hash<const RecordClass*>()(cls) * 31 + key.index()) ^
                               (value * 0x9e3779b97f4a7c15ull);
    return hash ? hash : 1; // 0 marks an empty slot of the index
}

std::optional<std::size_t> RecordWriter::findByKey(const RecordClass* cls, const KeyView& key,
                                                   std::uint64_t hash) const {
    // Different keys can share a hash, so class and key are compared along the whole chain.
    for (std::size_t i = byKey_.find(hash); i != noNode; i = nodes_[i].nextWithHash)
        if (nodes_[i].cls == cls && keyViewOf(*nodes_[i].record) == key)
            return i;
    return std::nullopt;
}

// An empty root pointer is refused. Each root's graph is walked to its end before the next root is
// looked at.
void RecordWriter::add(const RecordList& roots) {
    nodes_.reserve(roots.size());
    std::vector<const Record*> pending;
    for (const RecordPtr& root : roots) {
        if (!root)
            invalid("an empty record pointer cannot be stored");
        discover(root.get(), true, pending);
        while (!pending.empty()) {
            const Record* next = pending.back();
            pending.pop_back();
            discover(next, false, pending);
        }
    }
    if (bulk_) {
        loadRows();
        return;
    }
    // Nodes that only refer to a stored row already have their id and are skipped.
    for (std::size_t index = 0; index < nodes_.size(); ++index)
        if (nodes_[index].write)
            writeRow(nodes_[index], index);
    // Every node has been written by now, so rowOf() finds the row that was missing when the link
    // was bound.
    for (const auto& [index, field] : linkFixups_) {
        const Node& node = nodes_[index];
        const ClassSql& sql = engine_.writeSql(*node.cls);
        const std::size_t which = static_cast<std::size_t>(
            std::find(sql.links.begin(), sql.links.end(), field) - sql.links.begin());
        SqlStatement& update = statement(sql.linkUpdate[which]);
        update.bindInt64(
            1, rowOf(std::get<const Record*>(node.cls->fields()[field].view(*node.record))));
        update.bindInt64(2, node.row);
        update.run();
    }
    // A shallow snapshot never had its lists loaded, so those in the store are left as they are.
    for (const Node& node : nodes_)
        if (node.write && !node.record->isShallow())
            writeRelations(node);
}

// Finds or makes the node for a record and pushes the records it reaches onto `pending`.
void RecordWriter::discover(const Record* record, bool root, std::vector<const Record*>& pending) {
    const std::uint64_t address = FlatIndex::keyOf(record);
    // The same object again: at most its referenced flag changes. This also ends the walk round a
    // cycle of links.
    if (const std::size_t known = byRecord_.find(address); known != noNode) {
        nodes_[known].referenced |= !root;
        return;
    }
    const RecordClass& cls = record->recordClass();
    engine_.requireDeclared(cls);

    std::optional<KeyView> key;
    if (cls.primaryKey())
        key = keyViewOf(*record);
    // A stored snapshot reached through a link or list is referenced as it is stored.
    std::optional<std::int64_t> storedRow;
    const bool reference =
        !bulk_ && !root && policy_ == AddPolicy::ReferenceStored && record->isStored();
    if (reference)
        storedRow =
            key ? engine_.findRow(cls, Engine::keyOf(*record)) : engine_.snapshotRow(cls, *record);
    // A snapshot whose row is no longer in the store finds nothing above and is written like a new
    // record.
    const bool write = !storedRow;

    std::size_t index = nodes_.size();
    std::optional<std::size_t> merged;
    std::uint64_t hash = 0;
    if (key) {
        hash = hashOf(&cls, *key);
        merged = findByKey(&cls, *key, hash);
    }
    if (merged) {
        index = *merged;
        Node& node = nodes_[index];
        node.referenced |= !root;
        // A shallow snapshot never supplies the data of a record that is also reached in full.
        const bool shallowLoses = record->isShallow() && !node.record->isShallow();
        // Of several full records with one key, the last one reached supplies the data. Records
        // already reached from the replaced one keep their nodes and are still written.
        if (write && !shallowLoses) {
            node.record = record;
            node.write = true;
        }
    } else {
        // Row 0 means that the row id is not known yet.
        Node node{record, &cls, storedRow.value_or(0), noNode, write, !root, key.has_value()};
        if (key) {
            auto [last, added] = byKey_.tryEmplace(hash, index);
            if (!added) { // another key with the same hash: chain it
                node.nextWithHash = last;
                last = index;
            }
        }
        nodes_.push_back(node);
    }
    // Merged objects are entered too, so a link to any of them leads rowOf() to the same row.
    byRecord_.tryEmplace(address, index);
    // A record that is only referred to stays as stored, and a shallow one has no relations to
    // follow.
    if (!write || record->isShallow())
        return;
    // Reversed so that they are visited in field and list order.
    const std::size_t first = pending.size();
    forEachReached(*record, [&](const Field& field, const Record* target) {
        // The class must be the declared one exactly, as the two are compared by address.
        if (&target->recordClass() != &field.target())
            invalid("field " + field.name() + " of class " + cls.name() + " holds a record of " +
                    target->recordClass().name());
        pending.push_back(target);
    });
    // Targets x, y are left as y, x, so the pop from the back gives x first.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
}

SqlStatement& RecordWriter::statement(const std::string& text) {
    // Keyed by the address of the text, not its content: callers must pass the strings held in
    // ClassSql, not temporaries.
    SqlStatement*& cached = statements_[&text];
    if (cached)
        return cached->reset();
    cached = &engine_.db().statement(text);
    return *cached;
}

// Answers 0 for a record that has a node but no known row yet. A record that was never discovered
// is an error.
std::int64_t RecordWriter::rowOf(const Record* record) const {
    const std::size_t index = byRecord_.find(FlatIndex::keyOf(record));
    if (index == noNode)
        invalid("a linked record of class " + record->recordClass().name() + " was not written");
    return nodes_[index].row;
}

// Binds the columns at consecutive indexes from firstIndex on, and collects in `unresolved` the
// links whose target has no row yet.
void RecordWriter::bindColumns(SqlStatement& statement, const Node& node,
                               const std::vector<std::size_t>& columns,
                               std::vector<std::size_t>& unresolved, int firstIndex,
                               bool emptyLinks) {
    const auto& fields = node.cls->fields();
    int index = firstIndex;
    for (std::size_t f : columns) {
        const Field& field = fields[f];
        const ValueView value = field.view(*node.record);
        switch (field.kind()) {
        case FieldKind::Text:
        case FieldKind::OptionalText:
            if (auto* text = std::get_if<const std::string*>(&value))
                statement.bindText(index, **text);
            else
                statement.bindNull(index);
            break;
        case FieldKind::Int64:
            statement.bindInt64(index, std::get<std::int64_t>(value));
            break;
        case FieldKind::Double:
            statement.bindDouble(index, std::get<double>(value));
            break;
        case FieldKind::Bool:
            statement.bindInt64(index, std::get<bool>(value) ? 1 : 0);
            break;
        case FieldKind::Date:
            // Stored as an integer of microseconds, which columnValue() turns back into a date.
            statement.bindInt64(index, toMicros(std::get<Date>(value)));
            break;
        case FieldKind::Link: {
            if (emptyLinks) {
                statement.bindNull(index);
                break;
            }
            const Record* target = std::get<const Record*>(value);
            // Rows are written one by one, so the target may come later. A record that links to
            // itself also gets 0 here while its own row is unknown.
            const std::int64_t row = target ? rowOf(target) : 0;
            if (row)
                statement.bindInt64(index, row);
            else
                statement.bindNull(index);
            if (target && !row)
                unresolved.push_back(f);
            break;
        }
        case FieldKind::List:
            break;
        }
        ++index;
    }
}

// Writes one node by upsert, update or insert and leaves its row id in the node where it will be
// needed.
void RecordWriter::writeRow(Node& node, std::size_t index) {
    const ClassSql& sql = engine_.writeSql(*node.cls);
    // A shallow snapshot's links and lists were not loaded: only its plain fields are written.
    const bool plain = node.record->isShallow();
    const auto& columns = plain ? sql.plainColumns : sql.columns;
    std::vector<std::size_t> unresolved;
    const auto noteUnresolved = [&] {
        for (std::size_t f : unresolved)
            linkFixups_.emplace_back(index, f);
    };

    std::optional<KeyValue> key;
    if (node.keyed)
        key = Engine::keyOf(*node.record);
    // The upsert needs a real key and an unknown row; everything else looks for an existing row
    // further down.
    if (!node.row && key && !std::holds_alternative<std::monostate>(*key)) {
        // Insert or overwrite in one statement. The row id is read back only when something
        // refers to the record or it has links or lists of its own.
        SqlStatement& upsert = statement(plain ? sql.upsertPlain : sql.upsert);
        bindColumns(upsert, node, columns, unresolved);
        // SQLite leaves the last insert id alone when an upsert updates. If an earlier insert had
        // left 12 there, the update would seem to have made row 12, so it is zeroed just before
        // the run.
        engine_.db().setLastInsertRowid(0);
        upsert.run();
        node.row = engine_.db().lastInsertRowid(); // stays 0 when a stored record was updated
        // Noted link fixups need the row as well; they arise only for classes with links, which
        // this test covers.
        const bool needsRow = node.referenced || !sql.lists.empty() || !sql.links.empty();
        if (!node.row && needsRow)
            node.row = engine_.findRow(*node.cls, *key).value_or(0);
        noteUnresolved();
        return;
    }

    // The row comes from the walk, else from the key, else from the marker the snapshot carries.
    std::optional<std::int64_t> existing;
    if (node.row)
        existing = node.row; // found while walking the graph
    else if (key)
        existing = engine_.findRow(*node.cls, *key); // an absent key is one record too
    else
        existing = engine_.snapshotRow(*node.cls, *node.record);
    const std::string& text =
        existing ? (plain ? sql.updatePlain : sql.update) : (plain ? sql.insertPlain : sql.insert);
    SqlStatement& write = statement(text);
    bindColumns(write, node, columns, unresolved);
    // The row id follows the columns: with three of them it is parameter 4.
    if (existing)
        write.bindInt64(static_cast<int>(columns.size()) + 1, *existing);
    write.run();
    node.row = existing ? *existing : engine_.db().lastInsertRowid();
    noteUnresolved();
}

// Gives every node its row id before the first insert, so links in either direction can be bound
// at once.
void RecordWriter::loadRows() {
    std::unordered_map<const RecordClass*, std::int64_t> nextRow;
    for (Node& node : nodes_) {
        auto [next, added] = nextRow.try_emplace(node.cls, 0);
        // The first free id is asked for once per class and counted up from there: starting at 5,
        // three nodes get 5, 6 and 7.
        if (added)
            next->second = engine_.firstLoadRow(*node.cls);
        node.row = next->second++;
    }
    std::vector<std::size_t> unresolved; // stays empty: every row is known
    // No test of `write` is needed, because discover() treats no record as a mere reference in
    // bulk mode.
    for (const Node& node : nodes_) {
        const ClassSql& sql = engine_.writeSql(*node.cls);
        SqlStatement& insert = statement(sql.insertWithId);
        insert.bindInt64(1, node.row);
        // A shallow snapshot's links were not loaded: they stay empty.
        bindColumns(insert, node, sql.columns, unresolved, 2, node.record->isShallow());
        insert.run();
    }
    for (const Node& node : nodes_)
        if (!node.record->isShallow())
            writeRelations(node);
}

// Replaces the stored lists of a record whole. Its own row and those of its elements must be
// known.
void RecordWriter::writeRelations(const Node& node) {
    const ClassSql& sql = engine_.writeSql(*node.cls);
    for (std::size_t which = 0; which < sql.lists.size(); ++which) {
        const Field& field = node.cls->fields()[sql.lists[which]];
        // In bulk mode the owner's row has just been inserted, so the delete is left out.
        if (!bulk_) {
            SqlStatement& clear = statement(sql.listDelete[which]);
            clear.bindInt64(1, node.row);
            clear.run();
        }
        const ListView list = std::get<ListView>(field.view(*node.record));
        std::int64_t position = 0;
        for (std::size_t i = 0, n = list.size(); i < n; ++i) {
            const Record* element = list[i];
            if (!element)
                continue;
            SqlStatement& insert = statement(sql.listInsert[which]);
            insert.bindInt64(1, node.row);
            // Empty elements take no position: a, empty, b is stored as a at 0 and b at 1. An
            // element listed twice gets two entries.
            insert.bindInt64(2, position++);
            insert.bindInt64(3, rowOf(element));
            insert.run();
        }
    }
}

} // namespace platform::objectstore::internal
