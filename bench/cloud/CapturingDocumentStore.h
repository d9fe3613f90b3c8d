/*
 * A benchmark hands this store to the service it measures, lets the service register on the
 * collection "nc_mac", then feeds snapshots of its own making through `messages`, with no server
 * involved.
 */
#pragma once

#include "app/cloud/DocumentStore.h"

#include <optional>
#include <string>

// A document store that keeps the message listener, for a benchmark to call; the other
// listeners hear nothing.
class CapturingDocumentStore : public DocumentStore {
public:
    void configure() override {}
    void setPersistenceEnabled(bool) override {}
    void signInWithCustomToken(const std::string&, SignInCompletion) override {}
    std::optional<platform::Error> signOut() override { return std::nullopt; }
    bool isSignedIn() const override { return true; }
    ListenerRegistration addDocumentListener(const DocumentPath&, bool,
                                             DocumentListener) override {
        return ListenerRegistration([] {});
    }
    ListenerRegistration addCollectionListener(const DocumentPath& path, bool,
                                               QueryListener listener) override {
        if (path.string() == "nc_mac")
            messages = std::move(listener);
        // Ending this registration does nothing: `messages` stays set, so it must not be called
        // once the registrant is gone.
        return ListenerRegistration([] {});
    }
    QueryListener messages;
};
