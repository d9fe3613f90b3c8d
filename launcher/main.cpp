#include "launcher/AppDelegate.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    VelmoraLauncher::AppDelegate delegate;
    // Run once the event loop is up, so that quitting from inside it ends the loop.
    QTimer::singleShot(0, &application, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return QCoreApplication::exec();
}
