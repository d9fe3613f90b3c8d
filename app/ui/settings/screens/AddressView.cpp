/*
 * Shows an address as frameless, selectable text and reports the height its wrapped lines need. A
 * second document does the measuring, so asking for a height never disturbs the visible layout.
 */
#include "app/ui/settings/screens/AddressView.h"

#include <QTextDocument>

#include <cmath>

AddressView::AddressView(const QString& address, QWidget* parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("alertAddressView"));
    setAccessibleName(address);
    setPlainText(address);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // heightForWidth() measures with a zero margin too; the two must agree or the reported height
    // is wrong.
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int AddressView::heightForWidth(int width) const {
    QTextDocument measure;
    measure.setDefaultFont(font());
    measure.setDocumentMargin(0);
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    measure.setDefaultTextOption(option);
    measure.setPlainText(toPlainText());
    // At least 1, because Qt takes a text width of -1 as no limit and would not wrap.
    measure.setTextWidth(std::max(1, width - 2 * frameWidth()));
    // Rounded up so the last line is not cut: 50.4 becomes 51, plus the frame on both sides.
    return static_cast<int>(std::ceil(measure.size().height())) + 2 * frameWidth();
}

QSize AddressView::sizeHint() const {
    const int width = QTextEdit::sizeHint().width();
    return {width, heightForWidth(width)};
}

// Ten average characters by one line, so a long address does not force the alert wide.
QSize AddressView::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 10, fontMetrics().height()};
}
