// The baseline of the start-up benchmark: a QApplication showing an empty window, which says
// when the window has painted and runs until it is ended. With --animate it is the baseline of a
// visible looping animation: a window of the main window's size that repaints a 190-pixel square
// (the dashboard circle's size) with a ready-made picture 30 times a second.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {
class EmptyWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        if (!painted_) {
            painted_ = true;
            std::printf("first window shown\n");
            std::fflush(stdout);
        }
    }

private:
    bool painted_ = false;
};

// An opaque square that shows one of two pictures in turn.
class Square final : public QWidget {
public:
    explicit Square(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (int i = 0; i < 2; ++i) {
            frames_[i] = QImage(190, 190, QImage::Format_ARGB32_Premultiplied);
            frames_[i].fill(Qt::transparent);
            QPainter painter(&frames_[i]);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(i ? Qt::darkGray : Qt::gray);
            painter.drawEllipse(QRect(10, 10, 170, 170).adjusted(i * 5, i * 5, -i * 5, -i * 5));
        }
    }
    void next() {
        frame_ = 1 - frame_;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawImage(QPoint(0, 0), frames_[frame_]);
    }

private:
    QImage frames_[2];
    int frame_ = 0;
};
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    EmptyWindow window;
    QTimer timer;
    if (argc > 1 && std::strcmp(argv[1], "--animate") == 0) {
        window.resize(900, 570);
        auto* square = new Square(&window);
        square->setGeometry(485, 30, 190, 190);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, square, &Square::next);
        timer.start(33);
    } else {
        window.resize(360, 570);
    }
    window.show();
    return QApplication::exec();
}
