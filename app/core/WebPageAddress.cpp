/*
 * Decides whether a web view may show an address by comparing origins (scheme, host and port), not
 * text. problem does the work: it tries the deployment's own host first, then the configured base
 * address, and returns a reason when neither matches. mayLoad logs that reason and turns it into a
 * yes or no.
 */
#include "app/core/WebPageAddress.h"

#include "app/core/Localization.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/ServiceAddress.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"

#include <QString>
#include <QUrl>

namespace {

struct Origin {
    QString scheme;
    QString host;
    int port = -1;
    friend bool operator==(const Origin&, const Origin&) = default;
};

std::optional<Origin> originOf(std::string_view address) {
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())),
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // Port 80 also stands in for schemes other than http; problem turns those away before it
    // compares origins.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return Origin{scheme, url.host().toLower(), url.port(defaultPort)};
}

} // namespace

std::string WebPageAddress::productWebURL() {
    const auto bundle = platform::Bundle::main();
    std::string url = bundle->string("Product Web URL");
    if (url.empty())
        return "https://" + bundle->string("Product Web Host");
    // Lets callers append "/page" without doubling the slash.
    while (url.ends_with('/'))
        url.pop_back();
    return url;
}

std::optional<std::string> WebPageAddress::problem(std::string_view address) {
    const auto host = platform::Bundle::main()->string("Product Web Host");
    const auto origin = originOf(address);
    if (!origin ||
        (origin->scheme != QLatin1String("https") && origin->scheme != QLatin1String("http")))
        return "not a web address";
    // The deployment's own web host, always over https.
    if (origin->scheme == QLatin1String("https") && !host.empty() &&
        *origin == Origin{QStringLiteral("https"), QString::fromStdString(host).toLower(), 443})
        return std::nullopt;
    // The web pages' base as the run-time settings set it: https anywhere, http on loopback only.
    const auto base = originOf(productWebURL());
    if (base && *origin == *base &&
        (base->scheme == QLatin1String("https") ||
         (base->scheme == QLatin1String("http") &&
          platform::ServiceAddress::isLoopbackHost(base->host.toStdString()))))
        return std::nullopt;
    return "not a page of the product's web site (" + productWebURL() + ")";
}

bool WebPageAddress::mayLoad(std::string_view address) {
    const auto why = problem(address);
    if (why)
        platform::printLine("Web page: refused to load \"" + platform::addressForLog(address) +
                            "\": " + *why);
    return !why;
}

std::string WebPageAddress::refusalText(std::string_view address) {
    return Localization::localizedFormat("web.page.refused %@", {platform::addressForLog(address)});
}
