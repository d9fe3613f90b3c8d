/*
 * Builds device rows with generated icons and checks how they react to a change of appearance, to
 * hover and to a click on their button. Icons are drawn in memory and passed as Base64, light and
 * dark in different colours, so the middle pixel tells which one a row shows. The fixture installs
 * a recording workspace before the test body runs, and the click test reads the opened address
 * back from it. The last test saves pictures of a normal, a hovered and a broken row in both
 * appearances.
 */
#include "app/cloud/screens/SetupDevicesRow.h"
#include "app/core/RecordingWorkspace.h"
#include "app/core/screens/MoButton.h"
#include "platform/crypto/Crypto.h"
#include "tests/support/ScreenTest.h"

#include <QApplication>
#include <QBuffer>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using Device = SetupDevicesRowModel::Device;

// A PNG of a filled circle in `color`, as Base64.
std::string circleIcon(QColor color) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    // The circle spans 4 to 60 on both axes, so the pixel at (32, 32) that centre() reads lies
    // well inside it, away from the blended edge.
    painter.drawEllipse(4, 4, 56, 56);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return platform::crypto::base64Encode(std::string_view(bytes.constData(), bytes.size()));
}

QRgb centre(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

class SetupDevicesRowTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Workspace::install(workspace);
    }
    void TearDown() override { Workspace::install(nullptr); }

    static Device device(std::string name, std::string light, std::string dark) {
        // The initialiser takes dark before light, the reverse of this helper's parameters. Both
        // are strings, so a mix-up would compile and silently exchange the icons.
        return {"https://www.velmora.com/download/" + name, name, std::move(dark),
                std::move(light)};
    }

    // Made anew with the fixture for each test, so openedURLs starts empty and a size of 1 means
    // one address from one click.
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
};

TEST_F(SetupDevicesRowTest, TheIconFollowsTheAppearanceAndABrokenIconShowsThePlaceholder) {
    SetupDevicesRow row;
    row.resize(420, 60);
    row.setObjectValue(device("linux", circleIcon(Qt::red), circleIcon(Qt::blue)));
    EXPECT_EQ(QColor(centre(row.iconImage())), QColor(Qt::red));
    // The object value is not set again, so the row has to swap its icon on the appearance change
    // alone.
    setAppearance(AppPreferences::AppearanceOption::Dark);
    EXPECT_EQ(QColor(centre(row.iconImage())), QColor(Qt::blue));
    setAppearance(AppPreferences::AppearanceOption::Light);
    EXPECT_EQ(QColor(centre(row.iconImage())), QColor(Qt::red));

    row.setObjectValue(device("broken", "bm90IGFuIGltYWdl", "%%%")); // "not an image"; not Base64
    // A broken icon leaves iconImage() null; the placeholder is found only on the label.
    EXPECT_TRUE(row.iconImage().isNull());
    auto* icon = row.findChild<QLabel*>(QStringLiteral("deviceIconLabel"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull()); // the placeholder
}

TEST_F(SetupDevicesRowTest, HoverTintsTheCardAndTheButtonOpensTheDecoratedPage) {
    SetupDevicesRow row;
    row.setObjectValue(device("windows", circleIcon(Qt::darkGreen), circleIcon(Qt::green)));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.model().hovered.get());
    EXPECT_EQ(row.model().backgroundColor.get(), themeColorName::CardTint);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_FALSE(row.model().hovered.get());

    row.openButton()->click();
    ASSERT_EQ(workspace->openedURLs.size(), 1u);
    // With position 0, rfind can match only at the start, which makes this a prefix check. The
    // version's value is left open.
    EXPECT_EQ(workspace->openedURLs[0].rfind("https://www.velmora.com/download/windows?version=",
                                             0),
              0u);
    EXPECT_EQ(row.openButton()->accessibleName(), QStringLiteral("windows"));
}

TEST_F(SetupDevicesRowTest, Screenshots) {
    for (const auto appearance :
         {AppPreferences::AppearanceOption::Light, AppPreferences::AppearanceOption::Dark}) {
        setAppearance(appearance);
        QWidget list;
        list.resize(440, 220);
        auto* layout = new QVBoxLayout(&list);
        layout->setSpacing(10);
        auto* linux = new SetupDevicesRow(&list);
        linux->setObjectValue(device("Linux", circleIcon(QColor(46, 125, 107)),
                                     circleIcon(QColor(73, 184, 156))));
        auto* hovered = new SetupDevicesRow(&list);
        hovered->setObjectValue(device("Android", circleIcon(QColor(37, 99, 235)),
                                       circleIcon(QColor(110, 168, 254))));
        // Hover is set through the model, so the picture does not depend on a real pointer.
        hovered->model().mouseEntered();
        auto* broken = new SetupDevicesRow(&list);
        broken->setObjectValue(device("Router", "not base64", "not base64"));
        layout->addWidget(linux);
        layout->addWidget(hovered);
        layout->addWidget(broken);
        list.show();
        saveScreenshot(list, appearance == AppPreferences::AppearanceOption::Dark
                                 ? "setup-devices-rows-dark"
                                 : "setup-devices-rows-light");
    }
}

} // namespace
