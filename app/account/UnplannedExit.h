#pragma once

#include <functional>

// An exit() on the main thread while the event loop runs skips the program's own end: Qt's X11
// platform ends the process so when its connection to the display breaks (a session's end). While
// armed, such an exit first runs the work given here, on the main thread and before any object of
// static storage duration is destroyed (exit() destroys the calling thread's thread_local objects
// first), so the services the work needs are still there. A normal return from main() disarms
// it first. Main thread only.
class UnplannedExit {
public:
    static void arm(std::function<void()> work);
    static void disarm();
};
