#include "app/cloud/screens/WebView.h"

#include "app/cloud/screens/WebEngineView.h"

namespace {

Q_GLOBAL_STATIC(WebView::Factory, installedFactory)

} // namespace

WebView* WebView::create(QWidget* parent) {
    if (*installedFactory())
        return (*installedFactory())(parent);
    return new WebEngineView(parent);
}

void WebView::setFactory(Factory factory) {
    *installedFactory() = std::move(factory);
}
