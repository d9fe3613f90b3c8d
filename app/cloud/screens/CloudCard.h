#pragma once

#include <QFrame>

// A rounded card in the theme's card colour, a shade lighter while the pointer is over it when
// `highlightsOnHover` is set. Follows appearance changes.
class CloudCard : public QFrame {
    Q_OBJECT
public:
    explicit CloudCard(QWidget* parent = nullptr);

    bool highlightsOnHover = false;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hovered_ = false;
};
