#include "app/cloud/screens/WebEngine.h"

#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QPluginLoader>

// Qt's own (exported by Qt GUI; declared in its private header): the context that the contexts of
// web pages share with.
void qt_gl_set_global_share_context(QOpenGLContext* context);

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
        // Made before the application object, the engine's libraries would make a shared graphics
        // context at start; loaded now, they expect one to exist. It is made here, with the
        // first page (rendering in software, the engine does not draw with it).
        if (!QOpenGLContext::globalShareContext()) {
            auto* context = new QOpenGLContext(QCoreApplication::instance());
            context->create();
            qt_gl_set_global_share_context(context);
            QObject::connect(context, &QObject::destroyed,
                             [] { qt_gl_set_global_share_context(nullptr); });
        }
        static QPluginLoader loader(pluginPath());
        auto* loaded = qobject_cast<WebEngine*>(loader.instance());
        if (!loaded)
            platform::printLine("velmora: the web engine could not be loaded: " +
                                loader.errorString().toStdString());
        return loaded;
    }();
    return engine;
}
