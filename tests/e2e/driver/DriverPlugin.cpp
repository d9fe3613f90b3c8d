/*
 * Creates the widget driver for one plugin key only; if the bus refuses it, that is printed and
 * the driver still returned.
 */
#include "tests/e2e/driver/DriverPlugin.h"

#include "tests/e2e/driver/WidgetDriver.h"

#include <cstdio>

QObject* DriverPlugin::create(const QString& name, const QString&) {
    if (name != QLatin1String("velmoradriver"))
        return nullptr;
    auto* driver = new WidgetDriver;
    if (!driver->registerOnSessionBus())
        std::fprintf(stderr, "velmoradriver: the session bus refused the driver\n");
    return driver;
}
