// The baseline of the start-up benchmark: a QApplication showing an empty window, which says
// when the window has painted and runs until it is ended.

#include <QApplication>
#include <QWidget>

#include <cstdio>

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
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    EmptyWindow window;
    window.resize(360, 570);
    window.show();
    return QApplication::exec();
}
