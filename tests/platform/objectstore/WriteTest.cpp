/*
 * Checks what adding, reading and removing records does to the stored graph. Tests build records
 * by hand, add them through the fixture and read back snapshots, which are separate objects that
 * remember being stored. That difference drives many cases: a hand-made record is written wherever
 * it is reached, a snapshot reached through another record is only referenced by default, and a
 * shallow one never replaces its stored lists and links. The remaining cases cover removal, cyclic
 * graphs, records that are refused, and access to fields by name.
 */
#include "platform/objectstore/RecordGraph.h"
#include "tests/platform/objectstore/ToyRecords.h"

#include <gmock/gmock.h>
#include <utility>

using namespace toy;
using os::AddPolicy;
using os::key;
using os::WriteTransaction;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using WriteTest = StoreTest;

TEST_F(WriteTest, AnUpsertOverwritesEveryFieldAndKeepsItsPlaceInOrder) {
    auto a = site("A", "Alpha");
    a->latitude = 1.5;
    a->isVirtual = true;
    a->protocols = {proto("UDP"), proto("TCP")};
    write([&](WriteTransaction& tx) { tx.add(os::RecordList{a, site("B"), site("C")}); });

    // A fresh record holds defaults, and these overwrite too: latitude falls from 1.5 to 0 and
    // isVirtual turns false. Nothing is merged with the stored values.
    auto replacement = site("A");
    // site() would leave an empty string; the reset makes the upsert store an absent name.
    replacement->name.reset();
    replacement->protocols = {proto("IKEV")};
    add(replacement);

    const auto sites = all<Site>();
    EXPECT_THAT(names(sites), ElementsAre("A", "B", "C"));
    const Site& stored = *sites[0];
    EXPECT_EQ(stored.name, std::nullopt);
    EXPECT_EQ(stored.latitude, 0);
    EXPECT_FALSE(stored.isVirtual);
    EXPECT_THAT(names(stored.protocols), ElementsAre("IKEV")); // the list is replaced
    // UDP and TCP are no longer listed by the site but stay stored, since replacing a list does
    // not delete what it held.
    EXPECT_THAT(names(all<Proto>()), ElementsAre("UDP", "TCP", "IKEV"));
    EXPECT_TRUE(stored.isStored());
    EXPECT_FALSE(std::make_shared<Site>(stored)->isStored()); // a copy is detached
}

TEST_F(WriteTest, AddingARecordStoresWhatItsLinksAndListsReach) {
    auto udp = proto("UDP", 1194);
    auto tcp = proto("TCP", 443);
    udp->protocolSwitch = {tcp};
    udp->resolvers = {resolver(1, "one.example")};
    auto a = site("A");
    a->protocols = {udp, tcp};
    a->links = {link("l1", "A", udp, resolver(2))};
    // Only the site is added. The protocols, the link and both resolvers are stored because the
    // walk reaches them, and a resolver two steps away, such as 1 through UDP, is included.
    add(a);

    EXPECT_THAT(names(all<Proto>()), ElementsAre("UDP", "TCP"));
    EXPECT_THAT(names(all<Resolver>()), ElementsAre("1", "2"));
    const auto stored = firstOf<Site>();
    ASSERT_TRUE(stored);
    EXPECT_THAT(names(stored->protocols), ElementsAre("UDP", "TCP"));
    EXPECT_THAT(names(stored->protocols[0]->protocolSwitch), ElementsAre("TCP"));
    EXPECT_EQ(stored->protocols[0]->resolvers.at(0)->hostname, "one.example");
    const auto l1 = stored->links.at(0);
    EXPECT_EQ(nameOf(*l1->protocols), "UDP");
    EXPECT_EQ(l1->protocols->port, 1194);
    EXPECT_EQ(l1->dns->resolverId, 2);
    // Within one snapshot a record reached twice is one object.
    EXPECT_EQ(stored->protocols[1], stored->protocols[0]->protocolSwitch[0]);
    udp->protocolSwitch.clear();
}

// Reading several records at once must not let their graphs share objects, even where the stored
// records are the same. Both sites refer to UDP and to resolver 2, so sharing would show.
TEST_F(WriteTest, EachRecordReadTogetherWithOthersGetsAGraphOfItsOwn) {
    auto udp = proto("UDP", 1194);
    udp->resolvers = {resolver(1, "one.example")};
    auto a = site("A");
    a->protocols = {udp};
    a->links = {link("l1", "A", udp, resolver(2))};
    auto b = site("B", "Bee");
    b->note = "second";
    b->protocols = {udp};
    b->links = {link("l2", "B", udp, resolver(2))};
    add(a);
    add(b);

    const auto sites = all<Site>();
    ASSERT_EQ(sites.size(), 2u);
    for (const auto& site : sites) {
        SCOPED_TRACE(site->code);
        ASSERT_EQ(site->protocols.size(), 1u);
        const auto& shared = site->protocols[0];
        // Within a graph the protocol reached twice is one object, read in full.
        EXPECT_EQ(shared, site->links.at(0)->protocols);
        EXPECT_TRUE(shared->isStored());
        EXPECT_FALSE(shared->isShallow());
        EXPECT_EQ(shared->port, 1194);
        EXPECT_THAT(names(shared->resolvers), ElementsAre("1"));
        EXPECT_EQ(site->links[0]->dns->resolverId, 2);
    }
    EXPECT_EQ(sites[1]->name, "Bee");
    EXPECT_EQ(sites[1]->note, "second");
    // Each graph has objects of its own: changing one snapshot leaves the other as read.
    EXPECT_NE(sites[0]->protocols[0], sites[1]->protocols[0]);
    EXPECT_NE(sites[0]->links[0]->dns, sites[1]->links[0]->dns);
    // Changes only the objects in memory, with no add. Site B's graph must still show port 1194
    // and resolver 1.
    sites[0]->protocols[0]->port = 1;
    sites[0]->protocols[0]->resolvers.clear();
    EXPECT_EQ(sites[1]->protocols[0]->port, 1194);
    EXPECT_THAT(names(sites[1]->protocols[0]->resolvers), ElementsAre("1"));
}

TEST_F(WriteTest, StoredSnapshotsAreReferencedUnlessTheCallerAsksForTheOverwrite) {
    add(proto("UDP", 1));
    auto snapshot = firstOf<Proto>();
    // The changed port exists only in the snapshot until a write takes it over.
    snapshot->port = 99;
    auto a = site("A");
    a->protocols = {snapshot};
    // With the default policy, UDP is reached as a snapshot and merely referenced, so port 99 is
    // ignored while the new site is stored.
    add(a);
    EXPECT_EQ(firstOf<Proto>()->port, 1);

    // The same graph with OverwriteAll also writes the snapshots it reaches, so the stored port
    // goes from 1 to 99.
    add(a, AddPolicy::OverwriteAll);
    EXPECT_EQ(firstOf<Proto>()->port, 99);

    // A record built anew with a stored key is written: it is not a snapshot.
    auto b = site("B");
    b->protocols = {proto("UDP", 5)};
    add(b);
    EXPECT_EQ(firstOf<Proto>()->port, 5);
    EXPECT_EQ(all<Proto>().size(), 1u);
}

TEST_F(WriteTest, ASnapshotWhoseRecordWasDeletedIsStoredAgain) {
    add(proto("UDP", 1));
    auto snapshot = firstOf<Proto>();
    write([&](WriteTransaction& tx) { tx.remove(*snapshot); });
    auto a = site("A");
    a->protocols = {snapshot};
    // The snapshot cannot be referenced once its record is gone, so it is written anew. A bare
    // reference would leave the site's list without its protocol.
    add(a);
    EXPECT_THAT(names(firstOf<Site>()->protocols), ElementsAre("UDP"));
}

// A shallow read finds a record by key without its graph; a write of a copy changes its own
// fields and leaves its lists and links as stored, whatever was changed in between.
TEST_F(WriteTest, AShallowRecordChangesItsOwnFieldsAndKeepsItsListsAndLinks) {
    auto udp = proto("UDP", 1);
    auto a = site("A", "Alpha");
    a->protocols = {udp, proto("TCP")};
    a->links = {link("l1", "A", udp, resolver(1))};
    add(a);
    // Site A does not list this link. It is there for the shallow read by key further down.
    add(link("l2", "A", udp, resolver(2)));

    auto found = store->firstShallow<Site>(key("code") == "A");
    ASSERT_TRUE(found.ok());
    ASSERT_TRUE(found.value());
    const auto shallow = found.value();
    EXPECT_TRUE(shallow->isShallow());
    EXPECT_EQ(shallow->name, "Alpha");
    // An empty list in a shallow record says only that it was not read; two protocols are stored.
    // The empty link pointer below is to be understood the same way.
    EXPECT_THAT(shallow->protocols, IsEmpty());
    EXPECT_FALSE(store->firstShallow<Link>(key("id") == "l2").value()->protocols);
    // No match is not an error: the call succeeds and its value is a null pointer.
    EXPECT_FALSE(store->firstShallow<Site>(key("code") == "Z").value());

    // Meanwhile the stored list changes; the write of the shallow copy keeps it.
    write([&](WriteTransaction& tx) { tx.remove(*udp); });
    // The copy has empty lists as well. It must still count as shallow when added, or the write
    // would clear the stored protocols and links.
    auto copy = std::make_shared<Site>(*shallow);
    copy->name = "Renamed";
    copy->latitude = 2.5;
    add(copy);
    const auto stored = firstOf<Site>();
    EXPECT_EQ(stored->name, "Renamed");
    EXPECT_EQ(stored->latitude, 2.5);
    // The stored list was UDP, TCP and lost UDP after the shallow read. The write neither brings
    // UDP back nor empties the list.
    EXPECT_THAT(names(stored->protocols), ElementsAre("TCP"));
    EXPECT_THAT(names(stored->links), ElementsAre("l1"));
    EXPECT_EQ(stored->links[0]->dns->resolverId, 1);

    auto shallowLink = store->firstShallow<Link>(key("id") == "l1").value();
    shallowLink->port = 7;
    // A snapshot handed to add() directly is written even under the default policy; only those
    // reached through other records are merely referenced.
    add(shallowLink);
    EXPECT_EQ(firstOf<Link>(key("id") == "l1")->port, 7);
    EXPECT_EQ(firstOf<Link>(key("id") == "l1")->dns->resolverId, 1);

    // A shallow record is enough to remove the stored one.
    write([&](WriteTransaction& tx) { EXPECT_TRUE(tx.remove(*shallow)); });
    EXPECT_THAT(all<Site>(), IsEmpty());
}

TEST_F(WriteTest, RecordsWithEqualKeysEndAsOneAndTheLastReachedWins) {
    auto a = site("A");
    // Both UDP objects have the same key, so port 1 is written first and port 2 replaces it. The
    // list keeps its three entries, the first and last naming one record.
    a->protocols = {proto("UDP", 1), proto("TCP"), proto("UDP", 2)};
    add(a);
    EXPECT_THAT(names(all<Proto>()), ElementsAre("UDP", "TCP"));
    EXPECT_EQ(firstOf<Proto>(key("protocol") == "UDP")->port, 2);
    EXPECT_THAT(names(firstOf<Site>()->protocols), ElementsAre("UDP", "TCP", "UDP"));
}

TEST_F(WriteTest, AnAbsentPrimaryKeyIsOneRecord) {
    add(proto("UDP"));
    // An absent protocol acts as a key value like any other. The second add therefore updates the
    // record to port 2 instead of making another.
    auto unnamed = std::make_shared<Proto>();
    unnamed->port = 1;
    add(unnamed);
    unnamed->port = 2;
    add(unnamed);
    EXPECT_THAT(names(all<Proto>()), ElementsAre("UDP", "<none>"));
    EXPECT_EQ(all<Proto>()[1]->port, 2);
}

// Found by a walk from the root, or handed over by the builder that made every record.
TEST(RecordGraph, AnOwnedGraphWithCyclesIsFreedWhenItGoes) {
    // Runs once for each way to build the owner. Both must free the same graph, whose cycles would
    // otherwise keep the shared pointers' counts above zero for good.
    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "records handed over" : "records found by a walk");
        auto udp = std::make_shared<Proto>();
        auto tcp = std::make_shared<Proto>();
        auto resolver = std::make_shared<Resolver>();
        udp->protocolSwitch = {tcp, udp}; // to the other and to itself
        tcp->protocolSwitch = {udp};
        tcp->resolvers = {resolver};
        auto link = std::make_shared<Link>();
        link->protocols = tcp;
        // Weak pointers watch the records without keeping them alive.
        const std::weak_ptr<Proto> udpAlive = udp, tcpAlive = tcp;
        const std::weak_ptr<Resolver> resolverAlive = resolver;
        {
            os::RecordList all{link, udp, tcp, resolver};
            // The exchange leaves the test without its own pointer to the root, so ownership
            // passes to the graph. Only the first form is also given the list of records.
            auto graph = handedOver
                             ? os::OwnedRecordGraph(std::exchange(link, nullptr), std::move(all))
                             : os::OwnedRecordGraph(std::exchange(link, nullptr));
            // After a walk this list still holds its pointers, and after a handover it was moved
            // from. Clearing it drops the test's references either way.
            all.clear();
            udp.reset();
            tcp.reset();
            resolver.reset();
            EXPECT_FALSE(udpAlive.expired()); // the graph still holds it
        }
        // The test let go of its own pointers above, so the records can only expire if the end of
        // the graph breaks the cycles, including UDP's entry for itself.
        EXPECT_TRUE(udpAlive.expired());
        EXPECT_TRUE(tcpAlive.expired());
        EXPECT_TRUE(resolverAlive.expired());
    }
    os::unlinkGraph(nullptr); // nothing to do
}

TEST_F(WriteTest, CyclesAreStoredAndReadBackWithoutCyclesOfSharedPointers) {
    auto udp = proto("UDP", 1194);
    auto tcp = proto("TCP", 443);
    udp->protocolSwitch = {tcp, udp}; // to the other and to itself
    tcp->protocolSwitch = {udp};
    add(udp);
    udp->protocolSwitch.clear(); // let the test's own cycle go
    tcp->protocolSwitch.clear();

    // The read starts at UDP, follows its list to TCP and meets UDP again there. It stops at that
    // point with a shallow object, which keeps the snapshot free of cycles.
    const auto read = firstOf<Proto>(key("protocol") == "UDP");
    ASSERT_EQ(read->protocolSwitch.size(), 2u);
    const auto readTcp = read->protocolSwitch[0];
    EXPECT_FALSE(readTcp->isShallow());
    // Guards the index below: a failed EXPECT would carry on and read past the end.
    ASSERT_EQ(readTcp->protocolSwitch.size(), 1u);
    // UDP reached again while its own lists are being read: its plain fields only.
    const auto again = readTcp->protocolSwitch[0];
    EXPECT_TRUE(again->isShallow());
    EXPECT_EQ(again->port, 1194);
    EXPECT_THAT(again->protocolSwitch, IsEmpty());
    // The direct entry of UDP in its own list is cut off in the same way as the longer way round
    // through TCP.
    EXPECT_TRUE(read->protocolSwitch[1]->isShallow());

    // Storing a shallow snapshot writes its plain fields and keeps its stored lists.
    again->port = 1195;
    // Its protocolSwitch is empty in memory. Only the port may be written, so the stored list
    // stays TCP, UDP.
    add(again);
    const auto after = firstOf<Proto>(key("protocol") == "UDP");
    EXPECT_EQ(after->port, 1195);
    EXPECT_THAT(names(after->protocolSwitch), ElementsAre("TCP", "UDP"));
    // Storing the full snapshot back changes nothing in the graph.
    add(read, AddPolicy::OverwriteAll);
    EXPECT_THAT(names(firstOf<Proto>(key("protocol") == "TCP")->protocolSwitch),
                ElementsAre("UDP"));
}

TEST_F(WriteTest, ARecordWithoutPrimaryKeyIsNewOnEveryAddUnlessItIsASnapshot) {
    auto comment = std::make_shared<Comment>();
    comment->text = "first";
    comment->site = site("A");
    add(comment);
    // Adding does not turn the caller's object into a snapshot, so the same pointer yields a
    // second record.
    add(comment);
    EXPECT_THAT(names(all<Comment>()), ElementsAre("first", "first"));

    // A snapshot identifies its record without a key. Editing the second of two equal comments
    // changes that one and leaves the first alone.
    auto snapshot = all<Comment>()[1];
    snapshot->text = "edited";
    add(snapshot);
    EXPECT_THAT(names(all<Comment>()), ElementsAre("first", "edited"));
    // The site has a key, so adding the comments repeatedly leaves just one.
    EXPECT_EQ(all<Site>().size(), 1u);
    // A removed keyless record does not come back under a reused row.
    write([&](WriteTransaction& tx) { tx.remove(*snapshot); });
    // The blank comment is added first so that it could take over the freed row. The old snapshot
    // must then become a new record after it and not overwrite it.
    add(std::make_shared<Comment>());
    add(snapshot);
    EXPECT_THAT(names(all<Comment>()), ElementsAre("first", "", "edited"));
}

TEST_F(WriteTest, DeletingARecordRemovesItFromEveryListAndClearsEveryLink) {
    auto udp = proto("UDP");
    auto tcp = proto("TCP");
    udp->protocolSwitch = {tcp};
    tcp->protocolSwitch = {udp};
    auto a = site("A");
    a->protocols = {udp, tcp, udp};
    a->links = {link("l1", "A", udp, resolver(1)), link("l2", "A", tcp, resolver(2))};
    add(a);
    // Emptying one side is enough to break the cycle between the test's own objects.
    udp->protocolSwitch.clear();

    // The object was built by hand, not read from the store; its key finds the stored record.
    write([&](WriteTransaction& tx) { EXPECT_TRUE(tx.remove(*tcp)); });
    auto stored = firstOf<Site>();
    // The list was UDP, TCP, UDP. The removed entry leaves no gap, and both remaining ones keep
    // their order.
    EXPECT_THAT(names(stored->protocols), ElementsAre("UDP", "UDP"));
    EXPECT_THAT(firstOf<Proto>()->protocolSwitch, IsEmpty());
    EXPECT_FALSE(firstOf<Link>(key("id") == "l2")->protocols);
    EXPECT_EQ(firstOf<Link>(key("id") == "l2")->dns->resolverId, 2); // other links stay

    // Removal does not follow links or lists downwards: the site goes, its links and protocols
    // stay.
    write([&](WriteTransaction& tx) { tx.remove(*stored); });
    EXPECT_THAT(all<Site>(), IsEmpty());
    EXPECT_THAT(names(all<Link>()), ElementsAre("l1", "l2")); // what it listed is kept
    EXPECT_THAT(names(all<Proto>()), ElementsAre("UDP"));

    // Deleting what is not stored is no error.
    write([&](WriteTransaction& tx) { EXPECT_TRUE(tx.remove(*site("nowhere"))); });
}

TEST_F(WriteTest, DeletingAClassOrAllButSomeClassesCleansUpTheOthers) {
    auto a = site("A");
    a->protocols = {proto("UDP")};
    // Uses the protocol already in the list, so removing the class has to clean up both a list and
    // a link to the same record.
    a->links = {link("l1", "A", a->protocols[0], resolver(1))};
    auto extra = std::make_shared<Extra>();
    extra->id = 1;
    write([&](WriteTransaction& tx) {
        tx.add(a);
        tx.add(extra);
    });

    // Removing a whole class must clean up references just as removing one record does. The site
    // and the link stay, without their protocol.
    write([&](WriteTransaction& tx) { tx.removeAll<Proto>(); });
    EXPECT_THAT(firstOf<Site>()->protocols, IsEmpty());
    EXPECT_FALSE(firstOf<Link>()->protocols);

    EXPECT_THAT(store->recordClassNames(),
                ElementsAre("Resolver", "Proto", "Link", "Site", "Comment", "Extra"));
    // The names given are the classes to keep; the records of the others are removed.
    write([&](WriteTransaction& tx) { tx.removeAllExcept({"Extra"}); });
    EXPECT_THAT(all<Site>(), IsEmpty());
    EXPECT_THAT(all<Link>(), IsEmpty());
    EXPECT_THAT(all<Resolver>(), IsEmpty());
    EXPECT_EQ(all<Extra>().size(), 1u);
}

// A store opened on a file that already holds its classes reads the file's catalog only when a
// write or a caller first needs it: what it deletes is still taken out of every link and list.
TEST_F(WriteTest, AStoreOpenedOnAnExistingFileCleansUpWhatItDeletes) {
    auto udp = proto("UDP");
    auto a = site("A");
    a->protocols = {udp};
    a->links = {link("l1", "A", udp, resolver(1))};
    add(a);

    // The new store is opened before the old one is released by the assignment. The removal is its
    // first operation, so no earlier read can have loaded what the cleanup needs.
    store = openStore();
    write([&](WriteTransaction& tx) { EXPECT_TRUE(tx.remove(*udp)); });
    EXPECT_THAT(firstOf<Site>()->protocols, IsEmpty());
    EXPECT_FALSE(firstOf<Link>()->protocols);

    // Opened afresh to repeat the check with the removal of a whole class as the first operation.
    store = openStore();
    write([&](WriteTransaction& tx) { tx.removeAll<Resolver>(); });
    EXPECT_FALSE(firstOf<Link>()->dns);

    // Here the question for the names is itself the first use of the store.
    store = openStore();
    EXPECT_THAT(store->recordClassNames(),
                ElementsAre("Resolver", "Proto", "Link", "Site", "Comment", "Extra"));
}

TEST_F(WriteTest, RecordsThatCannotBeStoredFailTheTransaction) {
    auto error = store->write([&](WriteTransaction& tx) {
        EXPECT_TRUE(tx.add(site("A")));
        EXPECT_FALSE(tx.add(std::make_shared<Stranger>()));
        EXPECT_FALSE(tx.add(site("B"))); // the transaction is doomed
    });
    ASSERT_TRUE(error);
    // The error names the unknown class, which caused the failure, although the add of B was
    // refused after it.
    EXPECT_TRUE(os::isError(*error, os::ObjectStoreError::UnknownClass));
    // A had been added successfully before the failure and is rolled back with the rest.
    EXPECT_THAT(all<Site>(), IsEmpty());

    // An empty pointer as the record itself is an error, unlike the empty list elements in the
    // next test.
    error = store->write([](WriteTransaction& tx) { tx.add(os::RecordPtr()); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(os::isError(*error, os::ObjectStoreError::InvalidRecord));
}

TEST_F(WriteTest, EmptyListElementsAreSkipped) {
    auto a = site("A");
    // The two null entries are dropped and the list closes up to one element. The write does not
    // fail over them.
    a->protocols = {nullptr, proto("UDP"), nullptr};
    add(a);
    EXPECT_THAT(names(firstOf<Site>()->protocols), ElementsAre("UDP"));
}

TEST_F(WriteTest, FieldsAreReachedByName) {
    auto a = site("A");
    // The name is an empty string here, not absent; setting std::monostate below is what makes it
    // nullopt.
    EXPECT_EQ(a->value("name"), os::Value(std::string()));
    EXPECT_TRUE(a->setValue("name", std::monostate{}));
    EXPECT_EQ(a->name, std::nullopt);
    // An integer is accepted for a floating-point field, so 2 becomes 2.0. The conversions tried
    // further down are refused.
    EXPECT_TRUE(a->setValue("latitude", std::int64_t(2)));
    EXPECT_EQ(a->latitude, 2.0);
    EXPECT_TRUE(a->setValue("protocols", os::RecordList{proto("UDP")}));
    EXPECT_THAT(names(a->protocols), ElementsAre("UDP"));

    EXPECT_FALSE(a->value("missing"));
    EXPECT_FALSE(a->setValue("missing", true));
    EXPECT_FALSE(a->setValue("code", std::int64_t(1)));                // another kind
    EXPECT_FALSE(a->setValue("protocols", os::RecordList{site("B")})); // another class
    // The refused list must leave the field as it was, with UDP still in it.
    EXPECT_THAT(names(a->protocols), ElementsAre("UDP"));
    auto l = std::make_shared<Link>();
    // A link checks the class of its record, as a list does: a protocol is refused where a
    // resolver belongs.
    EXPECT_FALSE(l->setValue("dns", os::RecordPtr(proto("UDP"))));
    EXPECT_TRUE(l->setValue("dns", os::RecordPtr(resolver(3))));
    EXPECT_EQ(l->dns->resolverId, 3);
}

} // namespace
