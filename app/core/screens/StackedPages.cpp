/*
 * Makes a stacked layout ask only for its current page's room by setting the other pages' size
 * policies to Ignored. fit() runs once at the start and again whenever the current page changes.
 */
#include "app/core/screens/StackedPages.h"

#include <QSizePolicy>
#include <QStackedLayout>
#include <QVariant>
#include <QWidget>

namespace {
// The page's own size policy, kept while the page is not shown.
constexpr char ownPolicyProperty[] = "velmoraOwnSizePolicy";
} // namespace

namespace StackedPages {

void sizeToCurrentPage(QStackedLayout& stack) {
    QObject::connect(&stack, &QStackedLayout::currentChanged, &stack, [&stack] { fit(stack); });
    fit(stack);
}

void fit(QStackedLayout& stack) {
    QWidget* current = stack.currentWidget();
    for (int index = 0; index < stack.count(); ++index) {
        QWidget* page = stack.widget(index);
        if (!page)
            continue;
        // Saved on the first pass only: later a hidden page already carries Ignored, and saving
        // that would lose its own policy.
        if (!page->property(ownPolicyProperty).isValid())
            page->setProperty(ownPolicyProperty, QVariant::fromValue(page->sizePolicy()));
        const QSizePolicy wanted = page == current
                                       ? page->property(ownPolicyProperty).value<QSizePolicy>()
                                       : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        if (page->sizePolicy() != wanted)
            page->setSizePolicy(wanted);
    }
}

} // namespace StackedPages
