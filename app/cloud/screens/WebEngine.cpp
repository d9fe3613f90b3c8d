#include "app/cloud/screens/WebEngine.h"

#include "platform/bundle/ProgramLayout.h"
#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPluginLoader>

#include <optional>
#include <string_view>

// Qt's own (exported by Qt GUI; declared in its private header): the context that the contexts of
// web pages share with.
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// In lib/velmora of the program's installation or of its build tree; nothing anywhere else, or
// when it cannot be trusted (`problem` says why).
std::optional<QString> pluginPath(std::string& problem) {
    const auto layout = platform::ProgramLayout::running();
    if (!layout) {
        problem = "the program is neither installed nor in its build tree";
        return std::nullopt;
    }
    constexpr std::string_view plugin = "lib/velmora/" VELMORA_WEBENGINE_PLUGIN_NAME;
    const auto path = layout->file(plugin, plugin, &problem);
    if (!path)
        return std::nullopt;
    return QString::fromStdString(path->string());
}

} // namespace

WebEngine* WebEngine::shared() {
    static WebEngine* const engine = [] {
        // Made before the application object, the engine's libraries would make a shared graphics
        // context at start; loaded now, they expect one to exist. It is set here, with the first
        // page, and never created: rendering in software, the engine does not draw with it, and
        // creating it would load the system's graphics driver for nothing.
        if (!QOpenGLContext::globalShareContext()) {
            auto* context = new QOpenGLContext(QCoreApplication::instance());
            qt_gl_set_global_share_context(context);
            QObject::connect(context, &QObject::destroyed,
                             [] { qt_gl_set_global_share_context(nullptr); });
        }
        std::string problem;
        const auto path = pluginPath(problem);
        if (!path) {
            platform::printLine("velmora: the web engine could not be loaded: " + problem);
            return static_cast<WebEngine*>(nullptr);
        }
        static QPluginLoader loader(*path);
        auto* loaded = qobject_cast<WebEngine*>(loader.instance());
        if (!loaded)
            platform::printLine("velmora: the web engine could not be loaded: " +
                                loader.errorString().toStdString());
        return loaded;
    }();
    return engine;
}
