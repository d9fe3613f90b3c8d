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
            Value value = field.get(record);
            if (auto* target = std::get_if<RecordPtr>(&value); target && *target)
                visit(field, target->get());
        } else if (field.kind() == FieldKind::List) {
            Value value = field.get(record);
            for (const RecordPtr& element : std::get<RecordList>(value))
                if (element)
                    visit(field, element.get());
        }
    }
}

} // namespace

std::uint64_t RecordWriter::hashOf(const RecordClass* cls, const KeyValue& key) {
    const std::size_t value =
        std::visit([](const auto& v) { return std::hash<std::decay_t<decltype(v)>>()(v); }, key);
    return (std::hash<const RecordClass*>()(cls) * 31 + key.index()) ^
           (value * 0x9e3779b97f4a7c15ull);
}

std::optional<std::size_t> RecordWriter::findByKey(const RecordClass* cls, const KeyValue& key,
                                                   std::uint64_t hash) const {
    auto it = byKey_.find(hash);
    for (std::size_t i = it == byKey_.end() ? noNode : it->second; i != noNode;
         i = nodes_[i].nextWithHash)
        if (nodes_[i].cls == cls && nodes_[i].key == key)
            return i;
    return std::nullopt;
}

void RecordWriter::add(const RecordList& roots) {
    nodes_.reserve(roots.size());
    byRecord_.reserve(roots.size());
    byKey_.reserve(roots.size());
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
    for (Node& node : nodes_)
        if (node.write)
            writeRow(node);
    for (const auto& [index, field] : linkFixups_) {
        const Node& node = nodes_[index];
        const ClassSql& sql = engine_.sql(*node.cls);
        const std::size_t which = static_cast<std::size_t>(
            std::find(sql.links.begin(), sql.links.end(), field) - sql.links.begin());
        SqlStatement& update = statement(sql.linkUpdate[which]);
        Value target = node.cls->fields()[field].get(*node.record);
        update.bindInt64(1, rowOf(std::get<RecordPtr>(target).get()));
        update.bindInt64(2, node.row);
        update.run();
    }
    for (const Node& node : nodes_)
        if (node.write && !node.record->isShallow())
            writeRelations(node);
}

void RecordWriter::discover(const Record* record, bool root, std::vector<const Record*>& pending) {
    if (auto known = byRecord_.find(record); known != byRecord_.end()) {
        nodes_[known->second].referenced |= !root;
        return;
    }
    const RecordClass& cls = record->recordClass();
    engine_.requireDeclared(cls);

    std::optional<KeyValue> key;
    if (cls.primaryKey())
        key = Engine::keyOf(*record);
    // A stored snapshot reached through a link or list is referenced as it is stored.
    std::optional<std::int64_t> storedRow;
    const bool reference =
        !bulk_ && !root && policy_ == AddPolicy::ReferenceStored && record->isStored();
    if (reference)
        storedRow = key ? engine_.findRow(cls, *key) : engine_.snapshotRow(cls, *record);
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
        if (write && !shallowLoses) {
            node.record = record;
            node.write = true;
        }
    } else {
        nodes_.push_back({record, &cls, write, storedRow.value_or(0), !root, key});
        if (key) {
            auto [entry, added] = byKey_.try_emplace(hash, index);
            if (!added) { // another key with the same hash: chain it
                nodes_[index].nextWithHash = entry->second;
                entry->second = index;
            }
        }
    }
    byRecord_.emplace(record, index);
    if (!write || record->isShallow())
        return;
    // Pushed in reverse so that they are visited in field and list order.
    std::vector<const Record*> reached;
    forEachReached(*record, [&](const Field& field, const Record* target) {
        if (&target->recordClass() != &field.target())
            invalid("field " + field.name() + " of class " + cls.name() + " holds a record of " +
                    target->recordClass().name());
        reached.push_back(target);
    });
    pending.insert(pending.end(), reached.rbegin(), reached.rend());
}

SqlStatement& RecordWriter::statement(const std::string& text) {
    SqlStatement*& cached = statements_[&text];
    if (cached)
        return cached->reset();
    cached = &engine_.db().statement(text);
    return *cached;
}

std::int64_t RecordWriter::rowOf(const Record* record) const {
    return nodes_[byRecord_.at(record)].row;
}

void RecordWriter::bindColumns(SqlStatement& statement, const Node& node,
                               const std::vector<std::size_t>& columns,
                               std::vector<std::size_t>& unresolved, int firstIndex,
                               bool emptyLinks) {
    const auto& fields = node.cls->fields();
    int index = firstIndex;
    for (std::size_t f : columns) {
        const Field& field = fields[f];
        Value value = field.get(*node.record);
        switch (field.kind()) {
        case FieldKind::Text:
        case FieldKind::OptionalText:
            if (auto* text = std::get_if<std::string>(&value))
                statement.bindText(index, *text);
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
            statement.bindInt64(index, toMicros(std::get<Date>(value)));
            break;
        case FieldKind::Link: {
            if (emptyLinks) {
                statement.bindNull(index);
                break;
            }
            const RecordPtr& target = std::get<RecordPtr>(value);
            const std::int64_t row = target ? rowOf(target.get()) : 0;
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

void RecordWriter::writeRow(Node& node) {
    const ClassSql& sql = engine_.sql(*node.cls);
    // A shallow snapshot's links and lists were not loaded: only its plain fields are written.
    const bool plain = node.record->isShallow();
    const auto& columns = plain ? sql.plainColumns : sql.columns;
    std::vector<std::size_t> unresolved;
    const auto noteUnresolved = [&] {
        const std::size_t index = static_cast<std::size_t>(&node - nodes_.data());
        for (std::size_t f : unresolved)
            linkFixups_.emplace_back(index, f);
    };

    const std::optional<KeyValue>& key = node.key;
    if (!node.row && key && !std::holds_alternative<std::monostate>(*key)) {
        // Insert or overwrite in one statement. The row id is read back only when something
        // refers to the record or it has links or lists of its own.
        SqlStatement& upsert = statement(plain ? sql.upsertPlain : sql.upsert);
        bindColumns(upsert, node, columns, unresolved);
        engine_.db().setLastInsertRowid(0);
        upsert.run();
        node.row = engine_.db().lastInsertRowid(); // stays 0 when a stored record was updated
        const bool needsRow = node.referenced || !sql.lists.empty() || !sql.links.empty();
        if (!node.row && needsRow)
            node.row = engine_.findRow(*node.cls, *key).value_or(0);
        noteUnresolved();
        return;
    }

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
    if (existing)
        write.bindInt64(static_cast<int>(columns.size()) + 1, *existing);
    write.run();
    node.row = existing ? *existing : engine_.db().lastInsertRowid();
    noteUnresolved();
}

void RecordWriter::loadRows() {
    std::unordered_map<const RecordClass*, std::int64_t> nextRow;
    for (Node& node : nodes_) {
        auto [next, added] = nextRow.try_emplace(node.cls, 0);
        if (added)
            next->second = engine_.firstLoadRow(*node.cls);
        node.row = next->second++;
    }
    std::vector<std::size_t> unresolved; // stays empty: every row is known
    for (const Node& node : nodes_) {
        const ClassSql& sql = engine_.sql(*node.cls);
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

void RecordWriter::writeRelations(const Node& node) {
    const ClassSql& sql = engine_.sql(*node.cls);
    for (std::size_t which = 0; which < sql.lists.size(); ++which) {
        const Field& field = node.cls->fields()[sql.lists[which]];
        if (!bulk_) {
            SqlStatement& clear = statement(sql.listDelete[which]);
            clear.bindInt64(1, node.row);
            clear.run();
        }
        Value value = field.get(*node.record);
        std::int64_t position = 0;
        for (const RecordPtr& element : std::get<RecordList>(value)) {
            if (!element)
                continue;
            SqlStatement& insert = statement(sql.listInsert[which]);
            insert.bindInt64(1, node.row);
            insert.bindInt64(2, position++);
            insert.bindInt64(3, rowOf(element.get()));
            insert.run();
        }
    }
}

} // namespace platform::objectstore::internal
