#pragma once

#include <QObject>

#include <chrono>

// One running application per user: while it runs, the application owns the session-bus name of
// its bundle identifier and offers "Activate" at /com/velmora/Application. A second start asks
// the owner to activate and ends; a start that is a relaunch (started with relaunchArgument)
// first waits for the old instance to release the name. Without a session bus the application
// runs on its own, and says so.
class ApplicationInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.velmora.Application")
public:
    enum class Outcome {
        Primary,    // this process owns the name now (or there is no bus to own one on)
        HandedOver, // another instance runs and was asked to activate: end this one
        Failed      // the name stayed taken and the owner could not be reached
    };

    static constexpr const char* relaunchArgument = "--relaunch";
    static constexpr const char* objectPath = "/com/velmora/Application";
    static constexpr std::chrono::seconds relaunchWait{5};

    explicit ApplicationInstance(QObject* parent = nullptr);
    ~ApplicationInstance() override;

    Outcome start(bool relaunch);
    // Gives up the name (also done when the object goes).
    void stop();

    // Whether the arguments mark a relaunch.
    static bool isRelaunch(int argc, char** argv);

public slots:
    // Called over the bus by a second start.
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested();

private:
    bool claimed_ = false;
};
