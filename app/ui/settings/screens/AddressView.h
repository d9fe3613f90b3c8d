#pragma once

#include <QTextEdit>

// An address shown whole in an alert: read-only plain text that wraps anywhere (a link has no
// spaces to wrap at), as tall as its lines need at the width it gets, without a frame or scroll
// bars; it can be selected and copied as it is.
class AddressView : public QTextEdit {
public:
    explicit AddressView(const QString& address, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
