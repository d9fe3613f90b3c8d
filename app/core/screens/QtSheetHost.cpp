/*
 * Keeps a list of windows and a map from window id to the sheet on that window. Both hold
 * QPointers, so a destroyed widget reads as null and is skipped. attachSheet() enters a sheet, and
 * the sheet's finished signal takes it out again.
 */
#include "app/core/screens/QtSheetHost.h"

#include <QCoreApplication>
#include <QDialog>

std::shared_ptr<QtSheetHost> QtSheetHost::installForApplication() {
    auto host = std::make_shared<QtSheetHost>();
    SheetHost::install(host);
    return host;
}

std::shared_ptr<QtSheetHost> QtSheetHost::shared() {
    return std::dynamic_pointer_cast<QtSheetHost>(SheetHost::shared());
}

void QtSheetHost::addWindow(QWidget* window) {
    // Null and already listed windows are ignored.
    if (window && !this->window(idOf(window)))
        windows_.emplace_back(window);
}

QWidget* QtSheetHost::window(WindowId id) const {
    for (const auto& window : windows_)
        if (window && idOf(window) == id)
            return window;
    return nullptr;
}

void QtSheetHost::attachSheet(QWidget* window, QDialog* sheet, SheetKind kind) {
    const WindowId id = idOf(window);
    sheets_[id] = Sheet{sheet, kind};
    QObject::connect(sheet, &QDialog::finished, sheet, [this, id, sheet] {
        // A newer sheet may have taken over this window's entry; the comparison keeps the older
        // one's finish from erasing it.
        if (auto it = sheets_.find(id); it != sheets_.end() && it->second.dialog == sheet)
            sheets_.erase(it);
    });
}

QDialog* QtSheetHost::sheet(WindowId window) const {
    auto it = sheets_.find(window);
    return it == sheets_.end() ? nullptr : it->second.dialog.data();
}

std::vector<WindowId> QtSheetHost::windows() const {
    std::vector<WindowId> ids;
    for (const auto& window : windows_)
        if (window)
            ids.push_back(idOf(window));
    return ids;
}

std::optional<SheetHost::SheetKind> QtSheetHost::attachedSheet(WindowId window) const {
    auto it = sheets_.find(window);
    // A sheet that is attached but hidden counts as none here, though sheet() still returns it.
    if (it == sheets_.end() || !it->second.dialog || !it->second.dialog->isVisible())
        return std::nullopt;
    return it->second.kind;
}

void QtSheetHost::endSheet(WindowId window, int response) {
    if (QDialog* dialog = sheet(window))
        dialog->done(response);
}

void QtSheetHost::whenSheetEnds(WindowId window, std::function<void()> then) {
    QDialog* dialog = attachedSheet(window) ? sheet(window) : nullptr;
    if (!dialog) {
        // With no visible sheet, `then` runs at once, before this call returns.
        then();
        return;
    }
    // Queued, so `then` runs after the direct handler from attachSheet() has cleared the entry.
    QObject::connect(
        dialog, &QDialog::finished, QCoreApplication::instance(),
        [then = std::move(then)] { then(); }, Qt::QueuedConnection);
}
