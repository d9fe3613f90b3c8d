#pragma once

#include "app/cloud/DocumentPath.h"
#include "app/cloud/DocumentStoreError.h"
#include "app/cloud/DocumentValue.h"
#include "app/cloud/SnapshotMetadata.h"
#include "platform/objectstore/Result.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// A document's fields as snapshots hold them: read like an optional DocumentData, never changed
// once made, and shared by the copies of a snapshot, so that handing a snapshot on copies none of
// its fields.
class SharedDocumentData {
public:
    SharedDocumentData() = default;
    SharedDocumentData(std::nullopt_t) {}
    SharedDocumentData(DocumentData data)
        : data_(std::make_shared<const DocumentData>(std::move(data))) {}
    SharedDocumentData(std::optional<DocumentData> data) {
        if (data)
            data_ = std::make_shared<const DocumentData>(std::move(*data));
    }

    bool has_value() const { return data_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const DocumentData& operator*() const { return *data_; }
    const DocumentData* operator->() const { return data_.get(); }

    friend bool operator==(const SharedDocumentData& a, const SharedDocumentData& b) {
        return a.data_ == b.data_ || (a.data_ && b.data_ && *a.data_ == *b.data_);
    }

private:
    std::shared_ptr<const DocumentData> data_;
};

// A document as one snapshot saw it. `data` is absent when the document does not exist.
struct DocumentSnapshot {
    DocumentPath path;
    SharedDocumentData data;
    std::optional<Timestamp> updateTime; // when the server last wrote it
    SnapshotMetadata metadata;

    const std::string& documentID() const { return path.lastSegment(); }
    bool exists() const { return data.has_value(); }
    // The field, or nullptr when the document has no data or no such field.
    const DocumentValue* field(const std::string& name) const;
    // The field's text; "" when it is missing or holds another kind of value.
    std::string text(const std::string& name) const;

    // The data decoded into T by T's strict JSON decoder (timestamps arrive as {"seconds",
    // "nanos"}): nothing when the document has no data; an error (DocumentStoreError::dataLoss)
    // when a field is missing or of another type.
    template <typename T> platform::objectstore::Result<std::optional<T>> decoded() const {
        if (!data)
            return std::optional<T>();
        try {
            return std::optional<T>(DocumentValue(*data).toJson().template get<T>());
        } catch (const std::exception& e) {
            return decodingError(e.what());
        }
    }

    // What the document's path and fields take in memory beside the snapshot itself, estimated
    // (the text beyond a string's own buffer, each list and map, the block that shares the
    // fields).
    std::size_t footprint() const;

    // Same content and times; the metadata is not compared.
    bool sameContent(const DocumentSnapshot& other) const {
        return path == other.path && data == other.data && updateTime == other.updateTime;
    }

private:
    platform::Error decodingError(const std::string& what) const;
};
