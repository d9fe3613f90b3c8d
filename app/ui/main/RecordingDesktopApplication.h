#pragma once

#include "app/ui/main/DesktopApplication.h"

#include <string>
#include <vector>

// The running application for tests: records each call by name ("hide", "activate",
// "terminate", "deminiaturizeFirstWindow", "setActivationPolicy:Regular" / ":Accessory") and
// keeps the first window's miniaturised and visible flags, which the test sets.
class RecordingDesktopApplication final : public DesktopApplication {
public:
    void hide() override { calls.emplace_back("hide"); }
    void setActivationPolicy(ActivationPolicy policy) override {
        calls.emplace_back(policy == ActivationPolicy::Regular ? "setActivationPolicy:Regular"
                                                               : "setActivationPolicy:Accessory");
    }
    bool firstWindowIsMiniaturized() const override { return miniaturized; }
    bool firstWindowIsVisible() const override { return visible && !miniaturized; }
    void deminiaturizeFirstWindow() override {
        miniaturized = false;
        calls.emplace_back("deminiaturizeFirstWindow");
    }
    void activate() override { calls.emplace_back("activate"); }
    void terminate() override { calls.emplace_back("terminate"); }

    std::vector<std::string> calls;
    bool miniaturized = false;
    bool visible = true;
};
