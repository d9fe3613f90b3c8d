#pragma once

// Small record classes for the object store's tests: a link record, records with lists, a
// self-referencing list (which forms cycles), a class without primary key.

#include "platform/objectstore/ObjectStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace toy {

namespace os = platform::objectstore;

struct Resolver : os::RecordBase<Resolver> {
    std::int64_t resolverId = 0;
    std::optional<std::string> hostname;
    bool active = true;
    static const os::RecordClass& descriptor();
};

// Protocols switch to each other: UDP lists TCP and TCP lists UDP.
struct Proto : os::RecordBase<Proto> {
    std::optional<std::string> protocol;
    std::int64_t port = 0;
    std::vector<std::shared_ptr<Proto>> protocolSwitch;
    std::vector<std::shared_ptr<Resolver>> resolvers;
    bool active = true;
    static const os::RecordClass& descriptor();
};

// Ties a site to one protocol and one resolver.
struct Link : os::RecordBase<Link> {
    std::optional<std::string> id;
    std::string site;
    std::shared_ptr<Proto> protocols;
    std::shared_ptr<Resolver> dns;
    std::int64_t port = 0;
    static const os::RecordClass& descriptor();
};

// A base shared by record classes, with a field of its own.
struct Tagged : os::Record {
    std::optional<std::string> note = std::string(); // stored, never mapped
};

struct Site : os::RecordBase<Site, Tagged> {
    std::string code;
    std::optional<std::string> name = std::string();
    double latitude = 0;
    bool isVirtual = false; // JSON key "is_virtual"
    std::vector<std::shared_ptr<Proto>> protocols;
    std::vector<std::shared_ptr<Link>> links;
    os::Date seen{};
    bool active = true;
    static const os::RecordClass& descriptor();
};

// No primary key: every add of a new one is a new record.
struct Comment : os::RecordBase<Comment> {
    std::string text;
    std::shared_ptr<Site> site;
    static const os::RecordClass& descriptor();
};

struct Extra : os::RecordBase<Extra> {
    std::int64_t id = 0;
    std::optional<std::string> value;
    static const os::RecordClass& descriptor();
};

// A class that no store of these tests declares.
struct Stranger : os::RecordBase<Stranger> {
    std::int64_t id = 0;
    static const os::RecordClass& descriptor();
};

std::vector<const os::RecordClass*> allClasses();

std::shared_ptr<Resolver> resolver(std::int64_t id, std::optional<std::string> host = {});
std::shared_ptr<Proto> proto(std::string name, std::int64_t port = 0);
std::shared_ptr<Site> site(std::string code, std::string name = {});
std::shared_ptr<Link> link(std::string id, std::string site, std::shared_ptr<Proto> protocols,
                           std::shared_ptr<Resolver> dns);

// A store on a fresh file in a temporary folder, with a fault injector.
class StoreTest : public testing::Test {
protected:
    StoreTest();

    os::ObjectStore::Config config() const;
    std::unique_ptr<os::ObjectStore> openStore();
    // Writes in one transaction and expects it to succeed.
    void write(const std::function<void(os::WriteTransaction&)>& body);
    void add(const os::RecordPtr& record, os::AddPolicy policy = os::AddPolicy::ReferenceStored);
    template <class T> std::vector<std::shared_ptr<T>> all(const os::Predicate& where = {}) {
        auto found = store->objects<T>(where);
        EXPECT_TRUE(found.ok()) << (found.ok() ? "" : found.error().message);
        return found.ok() ? found.value() : std::vector<std::shared_ptr<T>>{};
    }
    template <class T> std::shared_ptr<T> firstOf(const os::Predicate& where = {}) {
        auto found = store->first<T>(where);
        EXPECT_TRUE(found.ok()) << (found.ok() ? "" : found.error().message);
        return found.ok() ? found.value() : nullptr;
    }
    testsupport::TempDir dir;
    std::shared_ptr<os::FaultInjector> faults = std::make_shared<os::FaultInjector>();
    std::unique_ptr<os::ObjectStore> store;
};

std::string nameOf(const Resolver& r);
std::string nameOf(const Proto& p);
std::string nameOf(const Link& l);
std::string nameOf(const Site& s);
std::string nameOf(const Comment& c);

// The records' keys, in order.
template <class T> std::vector<std::string> names(const std::vector<std::shared_ptr<T>>& records) {
    std::vector<std::string> out;
    for (const auto& r : records)
        out.push_back(r ? nameOf(*r) : "<null>");
    return out;
}

} // namespace toy
