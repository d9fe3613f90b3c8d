/*
 * Loads images by name at a given size and counts the pixels they draw, so that a file that loads
 * but shows nothing fails too. The flags are found by listing the resource folders, not from a
 * fixed list, so a new one is tested as soon as it is added.
 */
#include "app/core/screens/Images.h"
#include "platform/bundle/Bundle.h"
#include "tests/support/ScreenTest.h"

#include <QPainter>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ImagesTest = testsupport::ScreenTest;

TEST_F(ImagesTest, EveryNamedImageDraws) {
    for (const char* name : {"AppIcon", "AlertCaution", "Connected", "Connecting", "Disconnected",
                             "StatusMenuConnected", "StatusMenuConnecting",
                             "StatusMenuDisconnected", "LocationsFavoriteFilled",
                             "LocationsFavoriteUnfilled", "SettingsGeneral", "SettingsProtocol"}) {
        SCOPED_TRACE(name);
        const QPixmap pixmap = Images::pixmap(name, QSize(32, 32));
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_GT(drawnPixels(pixmap.toImage()), 50);
    }
    // An unknown name gives a null pixmap, which is what makes the null checks above mean
    // something.
    EXPECT_TRUE(Images::pixmap("NoSuchImage", QSize(32, 32)).isNull());
}

// All flags on one sheet, for review, and each one drawn.
TEST_F(ImagesTest, EveryFlagDraws) {
    std::vector<std::string> codes;
    for (const auto& dir : platform::Bundle::main()->resourceDirs()) {
        // With an error code, a resource folder that has no flags gives an empty loop instead of
        // an exception.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "images" / "flags", ec))
            if (entry.path().extension() == ".svg")
                codes.push_back(entry.path().stem().string());
    }
    std::sort(codes.begin(), codes.end());
    // A flag present in two resource folders counts once; unique() only drops neighbours, hence
    // the sort.
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    ASSERT_GE(codes.size(), 240u); // every country code
    const int columns = 16;
    // The row count is rounded up: 250 flags give (250 + 15) / 16 = 16 rows of 44 pixels.
    QImage sheet(columns * 64, int((codes.size() + columns - 1) / columns) * 44,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(codes[i]);
        const QPixmap flag = Images::pixmap(codes[i], QSize(60, 40));
        // A flag that fails here ends the test, and no sheet is saved.
        ASSERT_FALSE(flag.isNull());
        EXPECT_EQ(drawnPixels(flag.toImage()), 60 * 40);
        painter.drawPixmap(int(i % columns) * 64 + 2, int(i / columns) * 44 + 2, flag);
    }
    painter.end();
    std::filesystem::create_directories(VELMORA_SCREENSHOT_DIR);
    sheet.save(QStringLiteral(VELMORA_SCREENSHOT_DIR "/flags.png"));
}

} // namespace
