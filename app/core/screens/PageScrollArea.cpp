#include "app/core/screens/PageScrollArea.h"

PageScrollArea::PageScrollArea(const QString& objectName, QWidget* parent) : QScrollArea(parent) {
    setObjectName(objectName);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}
