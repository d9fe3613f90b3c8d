#pragma once

#include "platform/dispatch/Executor.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class WebView;

// The product's frequently-asked-questions page inside the application. It loads the page
// decorated with the application's link parameters (so in the current appearance), loads it
// again when the appearance changes, reloads it every hour on the main queue's clock, and sends
// every link the user clicks to the browser through the workspace (whose allow-list decides),
// leaving the page where it was.
class FaqWebView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::hours reloadInterval{1};

    // The page's address, decorated; nothing when it cannot be made.
    using Address = std::function<std::optional<std::string>()>;

    // Over the product's FAQ page unless another address is given.
    explicit FaqWebView(Address address = {}, QWidget* parent = nullptr);
    ~FaqWebView() override;

    // False when there is no address to load.
    bool loadPage();
    WebView* webView() const { return webView_; }

private:
    Address address_;
    WebView* webView_;
    std::shared_ptr<platform::Timer> reloadTimer_;
};
