/*
 * Runs the startup with recording steps and compares the recorded names with the order in which
 * the steps were passed, first with all six present and then with three of them null.
 */
#include "app/account/ServiceStartup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ServiceStartup, SixStepsInTheirOrderOnce) {
    std::vector<std::string> order;
    // The step copies the name pointer, because the outer lambda's parameter is gone when the step
    // runs; order is captured by reference, so the steps share one list.
    auto step = [&](const char* name) { return [&order, name] { order.push_back(name); }; };
    ServiceStartup::start({step("reachability"), step("error reporting"), step("analytics"),
                           step("VPN engine"), step("inventory library"), step("cloud sync")});
    EXPECT_EQ(order, (std::vector<std::string>{"reachability", "error reporting", "analytics",
                                               "VPN engine", "inventory library", "cloud sync"}));

    // A step that is not there is skipped; the others keep their order.
    order.clear();
    ServiceStartup::start(
        {step("reachability"), nullptr, step("analytics"), nullptr, nullptr, step("cloud sync")});
    EXPECT_EQ(order, (std::vector<std::string>{"reachability", "analytics", "cloud sync"}));
}
