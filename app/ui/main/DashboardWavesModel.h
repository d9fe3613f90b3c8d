#pragma once

#include "app/connection/ZephConnectionState.h"
#include "app/ui/main/MainQueueObservers.h"

#include <chrono>
#include <functional>

// The dashboard's waves: a looping animation that plays all the time and is faded in while a
// connection is being made. Main thread only; the connection notices are handled on the main
// queue.
class DashboardWavesModel {
public:
    static constexpr std::chrono::milliseconds fadeDuration{500};

    enum class Fade { None, In, Out };
    // Connecting fades in only from an opacity of exactly 0 (not while a fade-out still runs);
    // Redialing changes nothing; every other state fades out from wherever the opacity is.
    static Fade fadeFor(ZephConnectionState state, double alphaValue);

    // `alphaValue` reads the waves' opacity now; `animateAlpha` fades it to the given value over
    // fadeDuration.
    DashboardWavesModel(std::function<double()> alphaValue,
                        std::function<void(double targetAlpha)> animateAlpha);
    DashboardWavesModel(const DashboardWavesModel&) = delete;
    DashboardWavesModel& operator=(const DashboardWavesModel&) = delete;

    void zephStateDidChanged(ZephConnectionState state);

private:
    std::function<double()> alphaValue_;
    std::function<void(double)> animateAlpha_;
    MainQueueObservers observers_;
};
