/*
 * Builds the record descriptions, sample records and store fixture that the object store's tests
 * share. Each descriptor() pairs field names with member pointers, allClasses() gathers the
 * descriptions that a store is opened with, and the fixture's config() hands that list to
 * ObjectStore::open. The free functions make detached records, which tests connect into graphs and
 * pass to the fixture's add() or write(). One folder and one fault injector serve each store that
 * a fixture opens, so a second openStore() in a test works on the same file.
 */
#include "tests/platform/objectstore/ToyRecords.h"

namespace toy {

// The description is built on the first call and lives in a function-local static. Later calls
// return the same object, so references and pointers to it stay valid while tests run.
const os::RecordClass& Resolver::descriptor() {
    static const os::RecordClass cls = os::describe<Resolver>("Resolver")
                                           .field("resolverId", &Resolver::resolverId)
                                           .field("hostname", &Resolver::hostname)
                                           .field("active", &Resolver::active)
                                           .primaryKey("resolverId")
                                           .build();
    return cls;
}

const os::RecordClass& Proto::descriptor() {
    static const os::RecordClass cls = os::describe<Proto>("Proto")
                                           .field("protocol", &Proto::protocol)
                                           .field("port", &Proto::port)
                                           .field("protocolSwitch", &Proto::protocolSwitch)
                                           .field("resolvers", &Proto::resolvers)
                                           .field("active", &Proto::active)
                                           .primaryKey("protocol")
                                           .build();
    return cls;
}

const os::RecordClass& Link::descriptor() {
    static const os::RecordClass cls = os::describe<Link>("Link")
                                           .field("id", &Link::id)
                                           .field("site", &Link::site)
                                           .field("protocols", &Link::protocols)
                                           .field("dns", &Link::dns)
                                           .field("port", &Link::port)
                                           .primaryKey("id")
                                           .build();
    return cls;
}

const os::RecordClass& Site::descriptor() {
    // The note field belongs to the base Tagged, hence the member pointer into that class. It
    // carries os::notMapped, and isVirtual has a third argument because its JSON key differs from
    // its field name.
    static const os::RecordClass cls = os::describe<Site>("Site")
                                           .field("note", &Tagged::note, os::notMapped)
                                           .field("code", &Site::code)
                                           .field("name", &Site::name)
                                           .field("latitude", &Site::latitude)
                                           .field("isVirtual", &Site::isVirtual, "is_virtual")
                                           .field("protocols", &Site::protocols)
                                           .field("links", &Site::links)
                                           .field("seen", &Site::seen)
                                           .field("active", &Site::active)
                                           .primaryKey("code")
                                           .build();
    return cls;
}

const os::RecordClass& Comment::descriptor() {
    // With no primaryKey() call, adding two equal comments gives two records.
    static const os::RecordClass cls = os::describe<Comment>("Comment")
                                           .field("text", &Comment::text)
                                           .field("site", &Comment::site)
                                           .build();
    return cls;
}

const os::RecordClass& Extra::descriptor() {
    static const os::RecordClass cls = os::describe<Extra>("Extra")
                                           .field("id", &Extra::id)
                                           .field("value", &Extra::value)
                                           .primaryKey("id")
                                           .build();
    return cls;
}

const os::RecordClass& Stranger::descriptor() {
    // Has no primary key and is left out of allClasses(), so adding one fails with UnknownClass.
    static const os::RecordClass cls =
        os::describe<Stranger>("Stranger").field("id", &Stranger::id).build();
    return cls;
}

// The pointers refer to the static descriptions and need no owner. The tests of recordClassNames()
// expect the names in this order, so a new or moved entry changes their expectations too.
std::vector<const os::RecordClass*> allClasses() {
    return {&Resolver::descriptor(), &Proto::descriptor(),   &Link::descriptor(),
            &Site::descriptor(),     &Comment::descriptor(), &Extra::descriptor()};
}

std::shared_ptr<Resolver> resolver(std::int64_t id, std::optional<std::string> host) {
    auto r = std::make_shared<Resolver>();
    r->resolverId = id;
    r->hostname = std::move(host);
    return r;
}

std::shared_ptr<Proto> proto(std::string name, std::int64_t port) {
    auto p = std::make_shared<Proto>();
    p->protocol = std::move(name);
    p->port = port;
    return p;
}

// The name is set even when the caller omits it: site("A") has an empty string there, not nullopt.
// A test that wants an absent name has to reset it.
std::shared_ptr<Site> site(std::string code, std::string name) {
    auto s = std::make_shared<Site>();
    s->code = std::move(code);
    s->name = std::move(name);
    return s;
}

// The protocol and resolver are shared, not copied. Two links made with the same pointer refer to
// one object, which lets tests build graphs that reach a record twice.
std::shared_ptr<Link> link(std::string id, std::string site, std::shared_ptr<Proto> protocols,
                           std::shared_ptr<Resolver> dns) {
    auto l = std::make_shared<Link>();
    l->id = std::move(id);
    l->site = std::move(site);
    l->protocols = std::move(protocols);
    l->dns = std::move(dns);
    return l;
}

// openStore() reads dir and faults through config(). Both are declared before store in the class
// and so are ready by then; moving store above them would break this.
StoreTest::StoreTest() : store(openStore()) {}

os::ObjectStore::Config StoreTest::config() const {
    return {dir / "data", "default.realm", 3, allClasses(), faults};
}

// A failed open is recorded as a test failure and gives nullptr. ASSERT_ macros cannot be used
// here, since they return void.
std::unique_ptr<os::ObjectStore> StoreTest::openStore() {
    auto opened = os::ObjectStore::open(config());
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message);
    return opened.ok() ? std::move(opened).value() : nullptr;
}

// An empty error means that the transaction committed. A failed ASSERT leaves only this helper, so
// the calling test goes on to its next line.
void StoreTest::write(const std::function<void(os::WriteTransaction&)>& body) {
    const auto error = store->write(body);
    ASSERT_FALSE(error) << error->message;
}

// Each call is a transaction of its own, which matters to tests that arm a fault for the nth write
// or commit.
void StoreTest::add(const os::RecordPtr& record, os::AddPolicy policy) {
    write([&](os::WriteTransaction& tx) { tx.add(record, policy); });
}

std::string nameOf(const Resolver& r) {
    return std::to_string(r.resolverId);
}
std::string nameOf(const Proto& p) {
    return p.protocol.value_or("<none>");
}
std::string nameOf(const Link& l) {
    return l.id.value_or("<none>");
}
std::string nameOf(const Site& s) {
    return s.code;
}
std::string nameOf(const Comment& c) {
    return c.text;
}

} // namespace toy
