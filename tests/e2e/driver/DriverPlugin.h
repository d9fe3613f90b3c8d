#pragma once

#include <QGenericPlugin>

// Loads the widget driver into a Qt program started with QT_QPA_GENERIC_PLUGINS=velmoradriver
// and QT_PLUGIN_PATH naming this plugin's folder (tests only; nothing ships it).
class DriverPlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "DriverPlugin.json")

public:
    QObject* create(const QString& name, const QString& spec) override;
};
