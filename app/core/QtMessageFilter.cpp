/*
 * Puts a rewriting step into Qt's message chain. Installing swaps in the filter and keeps the
 * handler it replaced; the filter rewrites only messages containing "://" and delivers each
 * message to that kept handler, or to stderr while there is none.
 */
#include "app/core/QtMessageFilter.h"

#include "platform/log/LogText.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<QtMessageHandler> previousHandler{nullptr};

void passOn(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Null until install has stored the replaced handler, so a message another thread logs in that
    // gap is printed below.
    if (const auto previous = previousHandler.load())
        return previous(type, context, message);
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.contains(QLatin1String("://")))
        return passOn(type, context, message);
    const QByteArray text = message.toUtf8();
    passOn(type, context,
           QString::fromStdString(platform::addressesForLog(
               std::string_view(text.constData(), static_cast<std::size_t>(text.size())))));
}

} // namespace

void QtMessageFilter::install() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(filter); });
}
