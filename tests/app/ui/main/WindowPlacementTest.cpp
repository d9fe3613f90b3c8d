#include "app/ui/main/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

using namespace windowplacement;

const QRect laptop(0, 0, 1366, 728);           // 1366 by 768 less a 40-point panel
const QRect doubled(0, 0, 800, 480);           // 1600 by 1000 at 200 %, less a panel
const QRect secondScreen(1366, 0, 1920, 1080); // to the right of the first
const QMargins frame(1, 30, 1, 1);

TEST(WindowPlacement, ContentKeepsItsSizeWhereTheScreenHasRoomAndShrinksWhereNot) {
    struct Case {
        QSize wanted;
        QRect available;
        QSize expected;
    } cases[] = {
        {{900, 570}, laptop, {900, 570}},  {{360, 570}, laptop, {360, 570}},
        {{900, 570}, doubled, {798, 449}}, {{360, 570}, doubled, {360, 449}},
        {{900, 570}, QRect(), {900, 570}}, // no screen known: as wanted
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittedContentSize(c.wanted, frame, c.available), c.expected)
            << c.available.width() << "x" << c.available.height();
}

TEST(WindowPlacement, AFrameIsMovedWhollyOntoTheAvailableArea) {
    struct Case {
        QRect frame;
        QRect available;
        QRect expected;
    } cases[] = {
        {{100, 100, 902, 601}, laptop, {100, 100, 902, 601}},         // already on it
        {{1200, 600, 902, 601}, laptop, {464, 127, 902, 601}},        // mostly off the corner
        {{-800, -50, 902, 601}, laptop, {0, 0, 902, 601}},            // off the top left
        {{3000, 900, 902, 601}, secondScreen, {2384, 479, 902, 601}}, // on the second screen
        {{10, 10, 902, 601}, doubled, {0, 0, 800, 480}},              // larger: cut to the area
    };
    for (const auto& c : cases)
        EXPECT_EQ(keptOnScreen(c.frame, c.available), c.expected);
}

TEST(WindowPlacement, ASettingsWindowIsCentredOnItsParentAndStaysOnScreen) {
    EXPECT_EQ(centredOn(QRect(200, 100, 902, 601), QSize(500, 400), laptop),
              QRect(401, 201, 500, 400));
    EXPECT_EQ(centredOn(QRect(1000, 500, 360, 200), QSize(500, 400), laptop),
              QRect(866, 328, 500, 400));
}

} // namespace
