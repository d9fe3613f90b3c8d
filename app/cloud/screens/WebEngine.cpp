#include "app/cloud/screens/WebEngine.h"

#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPluginLoader>

namespace {

// Installed beside the program's libraries, else where the build put it.
QString pluginPath() {
    const QString installed = QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../lib/velmora/" VELMORA_WEBENGINE_PLUGIN_NAME);
    if (QFileInfo::exists(installed))
        return installed;
    return QStringLiteral(VELMORA_WEBENGINE_PLUGIN_BUILD_PATH);
}

} // namespace

WebEngine* WebEngine::shared() {
    static WebEngine* const engine = [] {
        // The engine checks for this attribute; its shared graphics context is not needed for
        // software rendering, and the attribute set this late makes none.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static QPluginLoader loader(pluginPath());
        auto* loaded = qobject_cast<WebEngine*>(loader.instance());
        if (!loaded)
            platform::printLine("velmora: the web engine could not be loaded: " +
                                loader.errorString().toStdString());
        return loaded;
    }();
    return engine;
}
