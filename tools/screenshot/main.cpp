// screenshot [--trim] FILE.png: saves an image of the primary screen of the current display.
// --trim cuts away the border around the windows: the rows and columns at the edges that are
// all of the top-left corner's colour (the bare desktop).

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstring>

namespace {

QImage trimmed(const QImage& image) {
    const QRgb desktop = image.pixel(0, 0);
    auto rowIsDesktop = [&](int y) {
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != desktop)
                return false;
        return true;
    };
    auto columnIsDesktop = [&](int x, int top, int bottom) {
        for (int y = top; y <= bottom; ++y)
            if (image.pixel(x, y) != desktop)
                return false;
        return true;
    };
    int top = 0, bottom = image.height() - 1;
    while (top < bottom && rowIsDesktop(top))
        ++top;
    while (bottom > top && rowIsDesktop(bottom))
        --bottom;
    int left = 0, right = image.width() - 1;
    while (left < right && columnIsDesktop(left, top, bottom))
        ++left;
    while (right > left && columnIsDesktop(right, top, bottom))
        --right;
    return image.copy(left, top, right - left + 1, bottom - top + 1);
}

} // namespace

int main(int argc, char** argv) {
    const bool trim = argc == 3 && std::strcmp(argv[1], "--trim") == 0;
    if (argc != 2 && !trim) {
        std::fprintf(stderr, "usage: screenshot [--trim] FILE.png\n");
        return 2;
    }
    const char* file = argv[argc - 1];
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "screenshot: no screen\n");
        return 1;
    }
    QImage image = screen->grabWindow(0).toImage();
    if (trim && !image.isNull())
        image = trimmed(image);
    if (image.isNull() || !image.save(QString::fromLocal8Bit(file))) {
        std::fprintf(stderr, "screenshot: cannot write %s\n", file);
        return 1;
    }
    return 0;
}
