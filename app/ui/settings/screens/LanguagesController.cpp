/*
 * Lists the model's languages with a check on the current one and lets the user choose another.
 * Rows are rebuilt from the model's list, the selection goes back to the model as row numbers, and
 * the model decides whether Change is enabled. Both buttons end in endSheet(), which closes
 * through the sheet host when this dialog is the attached sheet and directly otherwise.
 */
#include "app/ui/settings/screens/LanguagesController.h"

#include "app/core/Localization.h"
#include "app/core/screens/ChoiceList.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString text(const char* key) {
    return QString::fromStdString(Localization::localizedString(key));
}

QPixmap checkPixmap(const QColor& color) {
    QPixmap pixmap(QSize(16, 16) * 2);
    // The pixmap has 32 by 32 pixels but is drawn in 16 by 16 units, so the point (13, 4.5) lands
    // on pixel (26, 9). The ratio must be set before the painter starts.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4.5)}));
    return pixmap;
}

// The mark of the current language: a check in the theme's "Secondary"; on its row chosen, which
// is filled with that colour, in the colour of chosen text.
QIcon checkMark(const QPalette& palette) {
    QIcon mark;
    mark.addPixmap(checkPixmap(ThemeColors::color(themeColorName::Secondary)), QIcon::Normal);
    mark.addPixmap(checkPixmap(palette.color(QPalette::HighlightedText)), QIcon::Selected);
    return mark;
}

} // namespace

LanguagesController::LanguagesController(QWidget* parent, AppPreferences appPreferences)
    : QDialog(parent), model_(std::move(appPreferences)), table_(new QListWidget(this)),
      change_(new QPushButton(text("language.sheet.change"), this)) {
    setObjectName(QStringLiteral("languagesController"));
    setWindowTitle(text("settings.general.language"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* title = PlainText::label(text("language.sheet.title"), this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);

    table_->setObjectName(QStringLiteral("languagesListWidget"));
    table_->setAccessibleName(title->text());
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setUniformItemSizes(true);
    table_->setIconSize(QSize(16, 16));
    table_->setMinimumSize(340, 180);
    ChoiceList::install(*table_);

    auto* cancel = new QPushButton(text("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(cancel->text());
    change_->setObjectName(QStringLiteral("changeButton"));
    change_->setAccessibleName(change_->text());
    change_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(change_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);

    observations_.push_back(
        model_.languages.observe([this](const std::vector<LanguagesModel::Language>& languages) {
            // Rows are added in the order of the model's list, so a row number is also an index
            // into that list. The selection handler and the focus loop below depend on this.
            table_->clear();
            // Languages without the check get a transparent icon of the same size, which keeps all
            // names aligned.
            QPixmap empty(16, 16);
            empty.fill(Qt::transparent);
            const QIcon blank(empty);
            for (const auto& language : languages) {
                auto* item = new QListWidgetItem(QString::fromStdString(language.name), table_);
                item->setData(Qt::UserRole, QString::fromStdString(language.code));
                item->setIcon(language.selected ? checkMark(table_->palette()) : blank);
                item->setSizeHint(QSize(0, 28));
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            }
        }));
    observations_.push_back(model_.enableChangeButton.observe(
        [this](bool enabled) { change_->setEnabled(enabled); }, true));
    // The selection, not the current row: focus alone makes a row current without choosing it,
    // and Change stays disabled until another language is chosen (or when none is, any more).
    connect(table_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = table_->selectedItems();
        // An empty selection is sent as -1, and the third row as 2.
        model_.setSelectionIndexes({selected.isEmpty() ? -1 : table_->row(selected.first())});
    });
    connect(change_, &QPushButton::clicked, this, &LanguagesController::changeClicked);
    connect(cancel, &QPushButton::clicked, this, &LanguagesController::cancelClicked);
    // Loading comes after the observers and the selection handler are connected, so the list it
    // delivers fills the table.
    model_.load();
    // Keyboard focus starts on the current language, which is not a choice.
    for (int row = 0; row < table_->count(); ++row)
        if (model_.languages.get()[static_cast<std::size_t>(row)].selected)
            table_->selectionModel()->setCurrentIndex(table_->model()->index(row, 0),
                                                      QItemSelectionModel::NoUpdate);
}

void LanguagesController::changeClicked() {
    // When the model refuses the change, the sheet stays open.
    if (model_.change())
        endSheet(QDialog::Accepted);
}

void LanguagesController::cancelClicked() {
    endSheet(QDialog::Rejected);
}

void LanguagesController::endSheet(int response) {
    auto host = QtSheetHost::shared();
    // The host is used only if it holds this very dialog as the parent's sheet; otherwise ending
    // by window id could close a different sheet. Without a host, a parent or that attachment,
    // done() finishes the dialog with the same response.
    if (host && parentWidget() && host->sheet(QtSheetHost::idOf(parentWidget())) == this)
        host->endSheet(QtSheetHost::idOf(parentWidget()), response);
    else
        done(response);
}
