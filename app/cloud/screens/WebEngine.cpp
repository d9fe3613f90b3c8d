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

// The display's GL integration is chosen once, at its first use, which this creation is. Unless
// the user chose a renderer, it is chosen as none, so that no graphics driver is loaded for
// pages drawn in software. The variable is set only for that moment: the programs this one
// starts (a browser, an installer) do not inherit it.
void createWithoutGraphicsDriver(QOpenGLContext& context) {
    const bool chosenByTheUser = !qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION") ||
                                 !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND");
    if (!chosenByTheUser)
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    context.create();
    if (!chosenByTheUser)
        qunsetenv("QT_XCB_GL_INTEGRATION");
}

} // namespace

WebEngine* WebEngine::shared() {
    static WebEngine* const engine = [] {
        // Made before the application object, the engine's libraries would make a shared graphics
        // context at start; loaded now, they expect one to exist. It is made here, with the
        // first page (rendering in software, the engine does not draw with it).
        if (!QOpenGLContext::globalShareContext()) {
            auto* context = new QOpenGLContext(QCoreApplication::instance());
            createWithoutGraphicsDriver(*context);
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
