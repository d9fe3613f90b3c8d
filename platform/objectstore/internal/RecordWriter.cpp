#include "platform/objectstore/internal/RecordWriter.h"

#include "platform/objectstore/internal/SqlError.h"

#include <algorithm>

namespace platform::objectstore::internal {

namespace {

[[noreturn]] void invalid(const std::string& message) {
    throw StoreFailure(makeError(ObjectStoreError::InvalidRecord, message));
}

// The records a record's links and lists reach, in field order.
template <class F>
void forEachReached(const Record& record, const F& visit) {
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

void RecordWriter::add(const RecordList& roots) {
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
    for (Node& node : nodes_)
        if (node.write)
            writeRow(node);
    for (const auto& [index, field] : linkFixups_) {
        const Node& node = nodes_[index];
        const ClassSql& sql = engine_.sql(*node.cls);
        const std::size_t which = static_cast<std::size_t>(
            std::find(sql.links.begin(), sql.links.end(), field) - sql.links.begin());
        SqlStatement& update = engine_.db().statement(sql.linkUpdate[which]);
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
    if (byRecord_.count(record))
        return;
    const RecordClass& cls = record->recordClass();
    engine_.requireDeclared(cls);

    std::optional<KeyValue> key;
    if (cls.primaryKey())
        key = Engine::keyOf(*record);
    // A stored snapshot reached through a link or list is referenced as it is stored.
    std::optional<std::int64_t> storedRow;
    const bool reference = !root && policy_ == AddPolicy::ReferenceStored && record->isStored();
    if (reference)
        storedRow = key ? engine_.findRow(cls, *key) : engine_.snapshotRow(cls, *record);
    const bool write = !storedRow;

    std::size_t index;
    auto existing = key ? byKey_.find({&cls, *key}) : byKey_.end();
    if (existing != byKey_.end()) {
        index = existing->second;
        // A shallow snapshot never supplies the data of a record that is also reached in full.
        const bool shallowLoses = record->isShallow() && !nodes_[index].record->isShallow();
        if (write && !shallowLoses) {
            nodes_[index].record = record;
            nodes_[index].write = true;
        }
    } else {
        index = nodes_.size();
        nodes_.push_back({record, &cls, write, storedRow.value_or(0)});
        if (key)
            byKey_.emplace(std::make_pair(&cls, *key), index);
    }
    byRecord_[record] = index;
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

std::int64_t RecordWriter::rowOf(const Record* record) const {
    return nodes_[byRecord_.at(record)].row;
}

void RecordWriter::bindColumns(SqlStatement& statement, const Node& node,
                               const std::vector<std::size_t>& columns,
                               std::vector<std::size_t>& unresolved) {
    const auto& fields = node.cls->fields();
    int index = 1;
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

    std::optional<std::int64_t> existing;
    const std::string* text;
    if (node.cls->primaryKey()) {
        const KeyValue key = Engine::keyOf(*node.record);
        if (std::holds_alternative<std::monostate>(key))
            existing = engine_.findRow(*node.cls, key); // an absent key is one record too
        text = std::holds_alternative<std::monostate>(key)
                   ? (existing ? (plain ? &sql.updatePlain : &sql.update)
                               : (plain ? &sql.insertPlain : &sql.insert))
                   : (plain ? &sql.upsertPlain : &sql.upsert);
    } else {
        existing = engine_.snapshotRow(*node.cls, *node.record);
        text = existing ? (plain ? &sql.updatePlain : &sql.update)
                        : (plain ? &sql.insertPlain : &sql.insert);
    }
    SqlStatement& statement = engine_.db().statement(*text);
    std::vector<std::size_t> unresolved;
    bindColumns(statement, node, columns, unresolved);
    if (existing)
        statement.bindInt64(static_cast<int>(columns.size()) + 1, *existing);
    if (!statement.step())
        throw SqlError(0, "writing a record of " + node.cls->name() + " returned no row");
    node.row = statement.int64(0);
    statement.run();
    const std::size_t index = static_cast<std::size_t>(&node - nodes_.data());
    for (std::size_t f : unresolved)
        linkFixups_.emplace_back(index, f);
}

void RecordWriter::writeRelations(const Node& node) {
    const ClassSql& sql = engine_.sql(*node.cls);
    for (std::size_t which = 0; which < sql.lists.size(); ++which) {
        const Field& field = node.cls->fields()[sql.lists[which]];
        SqlStatement& clear = engine_.db().statement(sql.listDelete[which]);
        clear.bindInt64(1, node.row);
        clear.run();
        Value value = field.get(*node.record);
        std::int64_t position = 0;
        for (const RecordPtr& element : std::get<RecordList>(value)) {
            if (!element)
                continue;
            SqlStatement& insert = engine_.db().statement(sql.listInsert[which]);
            insert.bindInt64(1, node.row);
            insert.bindInt64(2, position++);
            insert.bindInt64(3, rowOf(element.get()));
            insert.run();
        }
    }
}

} // namespace platform::objectstore::internal
