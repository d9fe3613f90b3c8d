/*
 * Stands in for a document store without any network, cache or queue. Calls are recorded in public
 * members for the test to inspect, and callbacks are kept until the test fires them,
 * synchronously, through completeSignIn or deliver. Listeners stay in the list after removal, and
 * their registration tells the live ones from the rest.
 */
#pragma once

#include "app/cloud/DocumentStore.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cloudtest {

// A document store that records what it is asked and lets the test deliver snapshots and
// complete sign-ins.
class FakeDocumentStore : public DocumentStore {
public:
    struct Listener {
        std::string path;
        // Tells which callback is set: onDocument when true, onQuery when false. The other one
        // stays empty.
        bool document;
        bool includeMetadataChanges;
        DocumentListener onDocument;
        QueryListener onQuery;
        ListenerRegistration registration;
    };

    void configure() override { ++configured; }
    void setPersistenceEnabled(bool enabled) override {
        persistence = enabled;
        // Removed listeners stay in the list, so this is true only if none was ever added before
        // the latest call.
        persistenceSetBeforeListening = listeners.empty();
    }
    void signInWithCustomToken(const std::string& token, SignInCompletion completion) override {
        signIns.push_back(token);
        pendingSignIns.push_back(std::move(completion));
    }
    std::optional<platform::Error> signOut() override {
        ++signOuts;
        return signOutError;
    }
    // Stays false even after a sign-in has been completed without an error.
    bool isSignedIn() const override { return false; }
    ListenerRegistration addDocumentListener(const DocumentPath& path, bool includeMetadataChanges,
                                             DocumentListener listener) override {
        return add({path.string(), true, includeMetadataChanges, std::move(listener), {}, {}});
    }
    ListenerRegistration addCollectionListener(const DocumentPath& path,
                                               bool includeMetadataChanges,
                                               QueryListener listener) override {
        return add({path.string(), false, includeMetadataChanges, {}, std::move(listener), {}});
    }

    // Completes the oldest sign-in.
    void completeSignIn(std::optional<platform::Error> error = std::nullopt) {
        // A sign-in must be pending, as front() of an empty vector is undefined. The completion is
        // taken off the list before it runs, so it may itself start another sign-in.
        auto completion = std::move(pendingSignIns.front());
        pendingSignIns.erase(pendingSignIns.begin());
        completion(error);
    }

    // The listeners on a path that are not removed.
    std::vector<Listener*> live(const std::string& path) {
        // The pointers outlive later additions, because the list owns each listener through its
        // own unique_ptr.
        std::vector<Listener*> found;
        for (auto& listener : listeners)
            if (listener->path == path && !listener->registration.isRemoved())
                found.push_back(listener.get());
        return found;
    }
    std::vector<std::string> livePaths() {
        std::vector<std::string> paths;
        for (auto& listener : listeners)
            if (!listener->registration.isRemoved())
                paths.push_back(listener->path);
        return paths;
    }

    // Delivers to the one live listener of the path.
    void deliver(const std::string& path, const QuerySnapshot& snapshot) {
        auto found = live(path);
        // A failure here leaves deliver but not the test that called it, which runs on without the
        // delivery.
        ASSERT_EQ(found.size(), 1u) << path;
        found[0]->onQuery(snapshot, std::nullopt);
    }
    // The path must have a document listener; the snapshot's type picks the overload, not the
    // listener's kind.
    void deliver(const std::string& path, const DocumentSnapshot& snapshot) {
        auto found = live(path);
        ASSERT_EQ(found.size(), 1u) << path;
        found[0]->onDocument(snapshot, std::nullopt);
    }

    int configured = 0;
    std::optional<bool> persistence;
    bool persistenceSetBeforeListening = false;
    std::vector<std::string> signIns;
    std::vector<SignInCompletion> pendingSignIns;
    int signOuts = 0;
    std::optional<platform::Error> signOutError;
    std::vector<std::unique_ptr<Listener>> listeners;

private:
    ListenerRegistration add(Listener listener) {
        auto owned = std::make_unique<Listener>(std::move(listener));
        // Removal has nothing to undo here. The caller's copy shares its removed state with this
        // one, which is how live() learns of it.
        owned->registration = ListenerRegistration([] {});
        listeners.push_back(std::move(owned));
        return listeners.back()->registration;
    }
};

} // namespace cloudtest
