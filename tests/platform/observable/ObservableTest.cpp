/*
 * Checks how Observable delivers values and how an Observation ends its subscription. In the first
 * two tests the observers append to a local vector, so both the order and the number of deliveries
 * show in one comparison. The last two tests call reset on an observation, in the middle of a
 * delivery, between deliveries and after the value is gone.
 */
#include "platform/observable/Observable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::Observable;
using platform::Observation;

TEST(ObservableTest, ObserversHearOnlyChangesInOrder) {
    Observable<int> value(1);
    std::vector<std::string> heard;
    auto first = value.observe([&](int v) { heard.push_back("a" + std::to_string(v)); }, true);
    auto second = value.observe([&](int v) { heard.push_back("b" + std::to_string(v)); });
    // Already 1, so nothing is delivered; a1 in the list comes from the true passed to observe.
    value.set(1);
    value.set(2);
    value = 3;
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "a2", "b2", "a3", "b3"}));
    EXPECT_EQ(value.get(), 3);
}

TEST(ObservableTest, AnEndedObservationHearsNothingEvenWhenEndedDuringDelivery) {
    Observable<int> value;
    std::vector<int> heard;
    // Declared before the first observer, whose lambda captures it by reference and is registered
    // before it is assigned.
    Observation second;
    auto first = value.observe([&](int v) {
        heard.push_back(v);
        second.reset(); // the later observer is removed before its turn
    });
    second = value.observe([&](int v) { heard.push_back(-v); });
    value.set(5);
    EXPECT_EQ(heard, (std::vector<int>{5}));
    first.reset();
    value.set(6);
    EXPECT_EQ(heard, (std::vector<int>{5}));
    EXPECT_EQ(value.observerCount(), 0u);
}

TEST(ObservableTest, AnObservationMayOutliveItsValue) {
    Observation observation;
    {
        Observable<std::string> value;
        observation = value.observe([](const std::string&) {});
    }
    observation.reset(); // no effect, no crash
    EXPECT_FALSE(observation);
}
