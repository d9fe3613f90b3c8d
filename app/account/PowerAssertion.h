#pragma once

// A held request that keeps the system from idle sleep (logind's "idle:sleep" inhibitor in the
// application). The general settings' prevent-sleep switch makes it; releasing it twice does
// nothing.
class PowerAssertion {
public:
    virtual ~PowerAssertion() = default;
    virtual void release() = 0;
};
