#pragma once

#include <QWidget>

class MoButton;
class QLabel;

// The heading of a location list: a back button and a title.
class LocationHeader : public QWidget {
    Q_OBJECT
public:
    explicit LocationHeader(QWidget* parent = nullptr);

    MoButton* backButton() const { return backButton_; }
    QLabel* titleLabel() const { return titleLabel_; }

private:
    MoButton* backButton_;
    QLabel* titleLabel_;
};
