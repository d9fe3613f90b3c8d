/*
 * Exercises the container with small local types: a repository, an object holding it, and a
 * service holding both. The tests register these by key, implementation and dependencies, then
 * compare the resolved pointers to see what is shared. They also follow what happens when a
 * dependency is absent, circular, replaced or removed, where a null pointer is the expected
 * answer.
 */
#include "ZephBPC/api/DIContainer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using zephbpc::DIContainer;

namespace {

struct Repository {
    virtual ~Repository() = default;
};
struct SqlRepository : Repository {};
struct Attributes {
    explicit Attributes(std::shared_ptr<Repository> repository)
        : repository(std::move(repository)) {}
    std::shared_ptr<Repository> repository;
};
struct Service {
    Service(std::shared_ptr<Repository> repository, std::shared_ptr<Attributes> attributes)
        : repository(std::move(repository)), attributes(std::move(attributes)) {}
    std::shared_ptr<Repository> repository;
    std::shared_ptr<Attributes> attributes;
};
struct Missing {};
struct NeedsMissing {
    explicit NeedsMissing(std::shared_ptr<Missing>) {}
};
struct Shared {};

// Service needs Repository directly and again through Attributes, so one resolution asks for
// Repository twice and must get the same object both times, while a second resolution builds a new
// set.
TEST(DIContainerTest, GraphScopeSharesWithinOneResolutionOnly) {
    DIContainer c;
    c.autoRegister<Repository, SqlRepository>();
    c.autoRegister<Attributes, Attributes, Repository>();
    c.autoRegister<Service, Service, Repository, Attributes>();

    auto first = c.resolve<Service>();
    auto second = c.resolve<Service>();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<SqlRepository*>(first->repository.get()), nullptr);
    EXPECT_EQ(first->repository, first->attributes->repository);
    EXPECT_NE(first, second);
    EXPECT_NE(first->repository, second->repository);
}

TEST(DIContainerTest, ContainerScopeKeepsOneObjectAcrossThreads) {
    DIContainer c;
    c.autoRegister<Shared, Shared>(DIContainer::ObjectScope::container);
    // Sized before the threads start, so the references to the slots stay valid and each thread
    // writes to a slot of its own.
    std::vector<std::shared_ptr<Shared>> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&c, &slot] { slot = c.resolve<Shared>(); });
    for (auto& thread : threads)
        thread.join();
    // Compared after the joins, which make the threads' writes visible here. Eight equal null
    // pointers would pass this loop, hence the null check after it.
    for (const auto& each : seen)
        EXPECT_EQ(each, seen.front());
    EXPECT_NE(seen.front(), nullptr);
}

TEST(DIContainerTest, WhatCannotBeBuiltResolvesToNothing) {
    DIContainer c;
    c.autoRegister<NeedsMissing, NeedsMissing, Missing>();
    EXPECT_EQ(c.resolve<Missing>(), nullptr);
    EXPECT_EQ(c.resolve<NeedsMissing>(), nullptr);

    // A cycle ends instead of recursing forever.
    c.registerType<Repository>([](DIContainer::Resolver& r) -> std::shared_ptr<Repository> {
        // Attributes, registered just below, needs Repository again, which closes the cycle. The
        // nested request comes back null, this factory then returns null, and the outer Attributes
        // cannot be built.
        return r.resolve<Attributes>() ? std::make_shared<SqlRepository>() : nullptr;
    });
    c.autoRegister<Attributes, Attributes, Repository>();
    EXPECT_EQ(c.resolve<Attributes>(), nullptr);

    // Replacing and removing registrations.
    c.autoRegister<Repository, SqlRepository>();
    // Attributes was not registered again: its dependency is looked up when it is resolved, so
    // replacing Repository alone is enough to break the cycle.
    EXPECT_NE(c.resolve<Attributes>(), nullptr);
    c.removeRegistration<Repository>();
    EXPECT_FALSE(c.isRegistered<Repository>());
    EXPECT_EQ(c.resolve<Attributes>(), nullptr);
}

} // namespace
