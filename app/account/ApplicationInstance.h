#pragma once

#include <QObject>

#include "platform/posix/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <string>

// One running application per user: while it runs, the application owns the session-bus name of
// its bundle identifier and offers "Activate" at /com/velmora/Application. A second start asks
// the owner to activate and ends; a start that is a relaunch (started with relaunchArgument)
// first waits for the old instance to let go. The name is held until the bus connection closes,
// which a process's end does, a little before the process has ended; a quitting instance says so
// by owning quittingBusName() too and withdraws "Activate", and a start that meets one waits for
// its process to end, then runs. A quitting instance also holds a lock beside its settings until
// its process has ended, so a start that takes the name meanwhile waits for that too. A start
// that meets an instance not yet offering "Activate" (and not quitting) asks it again until it
// does. Without a session bus the application runs on its own, and says so.
class ApplicationInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.velmora.Application")
public:
    enum class Outcome {
        Primary,    // this process owns the name now (or there is no bus to own one on)
        HandedOver, // another instance runs and was asked to activate: end this one
        Failed      // the name stayed taken and the owner could not be reached, it offered no
                    // "Activate" in time, or it is quitting and did not end in time
    };

    static constexpr const char* relaunchArgument = "--relaunch";
    static constexpr const char* objectPath = "/com/velmora/Application";
    static constexpr std::chrono::seconds relaunchWait{5};
    // How long a start waits for a quitting instance's process to end.
    static constexpr std::chrono::seconds quittingWait{30};
    // How long a start asks again an instance that has yet to offer "Activate".
    static constexpr std::chrono::seconds startingWait{10};

    explicit ApplicationInstance(QObject* parent = nullptr);

    Outcome start(bool relaunch);
    // The program is quitting: it takes the quitting lock and quittingBusName() (asked for
    // without waiting on the bus) and withdraws "Activate", so a start from now on waits for this
    // process to end rather than hand over to it. The name stays this process's until it ends.
    void quitting();

    // The name a quitting instance owns beside its own until its process ends.
    static std::string quittingBusName();

    // Whether the arguments mark a relaunch.
    static bool isRelaunch(int argc, char** argv);

    // The quitting lock at `path`, opened without waiting (a named pipe in its place opens at
    // once). Used only when it is a regular file of this user's with mode 0600; anything else in
    // its place is replaced by a new such file renamed over it (a missing one is made so, when
    // `create`), by one start or quit at a time: they hold the folder's lock meanwhile. A start
    // (not `create`) first removes, under that lock, the new files of this user's that a start or
    // quit ended before putting them in place left beside it ("quitting.lock.XXXXXX").
    struct QuittingLock {
        platform::UniqueFd fd;
        std::string replaced; // what was in its place and was replaced, when something was
        std::string problem;  // why there is none although something is in its place
    };
    static QuittingLock openQuittingLock(const std::filesystem::path& path, bool create);

public slots:
    // Called over the bus by a second start.
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested();

private:
    bool primary_ = false;    // owns the one-instance name
    bool registered_ = false; // offers "Activate"
};
