#include "app/core/screens/ElidedLabel.h"
#include "app/core/screens/LayoutMarks.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/settings/screens/SettingsSwitch.h"
#include "tests/support/ContrastCheck.h"
#include "tests/support/EnglishLeftovers.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/ScreenTest.h"
#include "tests/support/TestEnvironment.h"

#include "platform/json/Json.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

using testsupport::EnglishLeftovers;

// Every text of the German and French tables passes the check: none reads as English, so a
// screen that shows only table texts passes too.
TEST(EnglishLeftovers, NoGermanOrFrenchTableTextReadsAsEnglish) {
    const auto dir = std::filesystem::path(VELMORA_SOURCE_DIR) / "resources" / "strings";
    for (const char* language : {"de", "fr"}) {
        const EnglishLeftovers finder{QString::fromLatin1(language)};
        const auto table =
            platform::json::parse(testsupport::readFile(dir / (std::string(language) + ".json")));
        for (const auto& [key, text] : table.items())
            EXPECT_EQ(finder.englishIn(QString::fromStdString(text.get<std::string>())), QString())
                << language << " " << key;
    }
}

TEST(EnglishLeftovers, FindsEnglishButNotWhatTheScreenMayKeep) {
    const EnglishLeftovers german(QStringLiteral("de"));
    struct Case {
        const char* shown;
        QStringList kept;
        const char* english;
    };
    const Case cases[] = {
        {"Cancel", {}, "Cancel"},                             // the English table's text
        {"Recommended Location", {}, "Recommended Location"}, // one the code wrote itself
        {"Diese Seite kann nicht angezeigt werden.", {}, ""},
        {"This page cannot be shown.", {}, "This page cannot be shown."},
        {"Download it now", {}, "now"}, // not in any table
        {"Noch 3 Tage, um Ihre Zahlung zu aktualisieren", {}, ""},
        {"Peer-to-Peer", {}, ""},         // a loanword
        {"Support kontaktieren", {}, ""}, // used by both tables
        {"United States", {}, ""},        // a name
        {"The Internet connection appears to be offline. (-1009)",
         {"The Internet connection appears to be offline. ("},
         ""},
        {"Your subscription renews today", {"Your subscription renews today"}, ""},
        {"Your subscription renews today", {}, "Your"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(german.englishIn(QString::fromUtf8(c.shown), c.kept).toStdString(), c.english)
            << c.shown;
}

using ContrastCheck = testsupport::ScreenTest;

// A line of text and an icon on a white card, in colours that read and in colours that do not.
TEST_F(ContrastCheck, FindsTextAndIconsTooFaintForTheirBackground) {
    QWidget card;
    card.setAutoFillBackground(true);
    QPalette white = card.palette();
    white.setColor(QPalette::Window, Qt::white);
    card.setPalette(white);
    auto* layout = new QVBoxLayout(&card);
    auto label = [&](const char* name, const char* colour, int points, bool bold) {
        auto* line = new QLabel(QStringLiteral("Connected 00:12:34"), &card);
        line->setObjectName(QLatin1String(name));
        line->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
        QFont font = line->font();
        font.setPointSize(points);
        font.setBold(bold);
        line->setFont(font);
        layout->addWidget(line);
    };
    label("amberLabel", "#F5B301", 11, false);     // 1.9:1
    label("greenLabel", "#147B46", 11, false);     // 5.5:1
    label("grayLargeLabel", "#8A8F98", 20, true);  // 3.3:1, large enough for it
    label("graySmallLabel", "#8A8F98", 11, false); // 3.3:1, too small for it
    auto icon = [&](const char* name, QColor colour) {
        QPixmap image(20, 20);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.fillRect(QRect(2, 4, 16, 3), colour);
        painter.fillRect(QRect(2, 13, 16, 3), colour);
        painter.end();
        auto* button = new QToolButton(&card);
        button->setObjectName(QLatin1String(name));
        button->setAutoRaise(true);
        button->setIcon(QIcon(image));
        button->setIconSize(QSize(20, 20));
        layout->addWidget(button);
    };
    icon("faintMenuButton", QColor(0xF2, 0xF3, 0xF5));
    icon("darkMenuButton", QColor(0x1F, 0x24, 0x30));
    card.resize(320, 240);
    card.show();
    ASSERT_TRUE(waitUntil([&] { return card.isVisible(); }));

    const auto problems = testsupport::contrastProblems(card, card.grab().toImage());
    std::string all;
    for (const auto& problem : problems)
        all += problem + "\n";
    EXPECT_EQ(problems.size(), 3u) << all;
    for (const char* faint : {"amberLabel", "graySmallLabel", "faintMenuButton"})
        EXPECT_NE(all.find(faint), std::string::npos) << faint;
}

// Check boxes and radio buttons on the dark surface: the application's style draws indicators
// that stand out; Fusion's own outline all but vanishes there, and a mark in the fill's colour
// is no mark.
TEST_F(ContrastCheck, FindsCheckBoxAndRadioIndicatorsTooFaintForTheirSurface) {
    setAppearance(AppPreferences::AppearanceOption::Dark);
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    struct Case {
        const char* name;
        bool radio;
        bool checked;
        bool fusionStyle;
        bool markLikeFill;
        const char* problem; // nothing when none
    };
    const Case cases[] = {
        {"checkBox", false, false, false, false, nullptr},
        {"checkedCheckBox", false, true, false, false, nullptr},
        {"radioButton", true, false, false, false, nullptr},
        {"checkedRadioButton", true, true, false, false, nullptr},
        {"fusionCheckBox", false, false, true, false, "indicator"},
        {"fusionRadioButton", true, false, true, false, "indicator"},
        {"markedLikeItsFillRadioButton", true, true, false, true, "indicator's mark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget surface;
        surface.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&surface);
        QAbstractButton* button = c.radio ? static_cast<QAbstractButton*>(new QRadioButton)
                                          : static_cast<QAbstractButton*>(new QCheckBox);
        button->setObjectName(QLatin1String(c.name));
        button->setText(QStringLiteral("Slow speed"));
        button->setChecked(c.checked);
        if (c.fusionStyle)
            button->setStyle(fusion.get());
        if (c.markLikeFill)
            ThemeColors::setWidgetColor(*button, QPalette::HighlightedText,
                                        button->palette().color(QPalette::Highlight));
        layout->addWidget(button);
        surface.resize(200, 60);
        surface.show();
        ASSERT_TRUE(waitUntil([&] { return surface.isVisible(); }));
        std::string all;
        for (const auto& problem : testsupport::contrastProblems(surface, surface.grab().toImage()))
            all += problem + "\n";
        if (c.problem)
            EXPECT_NE(all.find(std::string(c.name) + " " + c.problem + " "), std::string::npos)
                << all;
        else
            EXPECT_EQ(all, "");
    }
}

// A disabled button is judged by its title, which must still read on the button's fill (an
// accent fill under a faded title looks enabled and unlabelled), by the colour its title is drawn
// in, not by its antialiased edges; the settings' switch as the program draws it, on and off, by
// its track against the page and its knob against the track (a knob drawn like its track, or an
// off track as faint as the page, is found); and a scroll bar's handle against its track
// (Fusion's is the button colour on a track a shade darker), in either appearance.
TEST_F(ContrastCheck, JudgesDisabledButtonTitlesSwitchesAndScrollBarHandles) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    struct Case {
        const char* name;
        std::function<void(QWidget&)> build;
        const char* problem; // nothing when none
    };
    const auto disabledButton = [](QWidget& surface, const char* name, const QString& sheet) {
        auto* button = new QPushButton(QStringLiteral("Submit"), &surface);
        button->setObjectName(QLatin1String(name));
        button->setStyleSheet(sheet);
        button->setEnabled(false);
        surface.layout()->addWidget(button);
    };
    // A switch; with `spoilt` given, that colour of its palette made the colour of `like`.
    const auto settingsSwitch = [](QWidget& surface, const char* name, bool on,
                                   QPalette::ColorRole spoilt = QPalette::NoRole,
                                   QPalette::ColorRole like = QPalette::NoRole) {
        auto* control = new SettingsSwitch(&surface);
        control->setObjectName(QLatin1String(name));
        control->setChecked(on);
        if (spoilt != QPalette::NoRole)
            ThemeColors::setWidgetColor(*control, spoilt, control->palette().color(like));
        surface.layout()->addWidget(control);
    };
    const auto scrolled = [](QWidget& surface, const char* name, QStyle* barStyle) {
        auto* area = new QScrollArea(&surface);
        area->setObjectName(QLatin1String(name));
        auto* content = new QWidget;
        content->setMinimumSize(150, 1000);
        area->setWidget(content);
        area->setFixedHeight(120);
        if (barStyle)
            area->verticalScrollBar()->setStyle(barStyle);
        surface.layout()->addWidget(area);
    };
    const Case cases[] = {
        {"themedButton", [&](QWidget& s) { disabledButton(s, "themedButton", {}); }, nullptr},
        {"accentButton",
         [&](QWidget& s) {
             disabledButton(s, "accentButton",
                            QStringLiteral("background: #49B89C; color: #9CA3AF; border: none;"));
         },
         "accentButton \"Submit\""},
        // A gray title on its tint at 4.8:1 reads, although most of a small title's pixels are
        // antialiased lighter than its colour; one at 4.2:1 does not.
        {"grayTitleButton",
         [&](QWidget& s) {
             disabledButton(s, "grayTitleButton",
                            QStringLiteral("background: #EEF2F6; color: #636A77; border: none;"));
         },
         nullptr},
        {"faintGrayTitleButton",
         [&](QWidget& s) {
             disabledButton(s, "faintGrayTitleButton",
                            QStringLiteral("background: #EEF2F6; color: #6C7380; border: none;"));
         },
         "faintGrayTitleButton \"Submit\""},
        {"offSwitch", [&](QWidget& s) { settingsSwitch(s, "offSwitch", false); }, nullptr},
        {"onSwitch", [&](QWidget& s) { settingsSwitch(s, "onSwitch", true); }, nullptr},
        {"knobLikeItsTrackSwitch",
         [&](QWidget& s) {
             settingsSwitch(s, "knobLikeItsTrackSwitch", true, QPalette::HighlightedText,
                            QPalette::Highlight);
         },
         "knobLikeItsTrackSwitch switch's knob"},
        {"faintOffSwitch",
         [&](QWidget& s) {
             settingsSwitch(s, "faintOffSwitch", false, QPalette::Mid, QPalette::Window);
         },
         "faintOffSwitch switch's track"},
        {"themedScrollArea", [&](QWidget& s) { scrolled(s, "themedScrollArea", nullptr); },
         nullptr},
        {"fusionScrollArea", [&](QWidget& s) { scrolled(s, "fusionScrollArea", fusion.get()); },
         "QScrollBar scroll-bar handle"},
    };
    for (const auto appearance :
         {AppPreferences::AppearanceOption::Light, AppPreferences::AppearanceOption::Dark}) {
        setAppearance(appearance);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (appearance == AppPreferences::AppearanceOption::Dark ? " dark" : ""));
            QWidget surface;
            surface.setAutoFillBackground(true);
            new QVBoxLayout(&surface);
            c.build(surface);
            surface.resize(200, 160);
            surface.show();
            ASSERT_TRUE(waitUntil([&] { return surface.isVisible(); }));
            std::string all;
            for (const auto& problem :
                 testsupport::contrastProblems(surface, surface.grab().toImage()))
                all += problem + "\n";
            if (c.problem) {
                EXPECT_NE(all.find(c.problem), std::string::npos) << all;
            } else {
                EXPECT_EQ(all, "");
            }
        }
    }
}

class LayoutCheck : public testsupport::ScreenTest {
protected:
    // The layout problems of a 240 by 100 window that `build` fills, one a line.
    static std::string problemsOf(const std::function<void(QWidget&)>& build) {
        QWidget root;
        root.resize(240, 100);
        build(root);
        root.show();
        EXPECT_TRUE(waitUntil([&] { return root.isVisible(); }));
        std::string all;
        for (const auto& problem : testsupport::layoutProblems(root))
            all += problem + "\n";
        return all;
    }
};

// Text that one widget draws over text that another draws, whatever their parents: a title
// under a label placed on its button, a list row's own text under the widget shown in it. Not
// when the label is marked as a layer, nor where a scroll area cuts the label away.
TEST_F(LayoutCheck, FindsTextDrawnOverOtherTextAcrossTheTree) {
    struct Case {
        const char* name;
        std::function<void(QWidget&)> build;
        bool textOverText;
    };
    const auto titledButton = [](QWidget& root) {
        auto* button = new QPushButton(QStringLiteral("Connect"), &root);
        button->setObjectName(QStringLiteral("connectButton"));
        button->setGeometry(0, 0, 240, 100);
        return button;
    };
    const Case cases[] = {
        {"label on a button's title",
         [&](QWidget& root) {
             auto* label = new QLabel(QStringLiteral("Connecting"), titledButton(root));
             label->setAlignment(Qt::AlignCenter);
             label->setGeometry(0, 0, 240, 100);
         },
         true},
        {"the label a layer",
         [&](QWidget& root) {
             auto* label = new QLabel(QStringLiteral("Connecting"), titledButton(root));
             label->setAlignment(Qt::AlignCenter);
             label->setGeometry(0, 0, 240, 100);
             markOverlapsSiblings(label);
         },
         false},
        {"the label scrolled away",
         [&](QWidget& root) {
             auto* area = new QScrollArea(titledButton(root));
             area->setFrameShape(QFrame::NoFrame);
             area->setGeometry(0, 60, 240, 40);
             auto* content = new QWidget;
             content->resize(240, 400);
             (new QLabel(QStringLiteral("Connecting"), content))->setGeometry(0, 80, 240, 20);
             area->setWidget(content);
             area->verticalScrollBar()->setValue(100); // the label lies under the title, unseen
         },
         false},
        {"a row's text under its widget",
         [](QWidget& root) {
             auto* list = new QListWidget(&root);
             list->setGeometry(0, 0, 240, 100);
             auto* row = new QListWidgetItem(QStringLiteral("Germany"), list);
             list->setItemWidget(row, new QLabel(QStringLiteral("Germany")));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string all = problemsOf(c.build);
        EXPECT_EQ(all.find("text over text") != std::string::npos, c.textOverText) << all;
    }
}

// A label narrower than its one line fails unless it ends the line with "…"; text that a parent
// cuts fails, unless that parent is a scroll area cutting along the way it scrolls.
TEST_F(LayoutCheck, FindsTextWiderThanItsLabelOrCutByAParentThatDoesNotScroll) {
    const QString name = QStringLiteral("United Kingdom of Great Britain and Northern Ireland");
    const auto card = [](QWidget& root) {
        auto* made = new QWidget(&root);
        made->setObjectName(QStringLiteral("card"));
        made->setGeometry(0, 0, 120, 40);
        return made;
    };
    const auto scrolled = [&](QWidget& root, Qt::ScrollBarPolicy across) {
        auto* area = new QScrollArea(&root);
        area->setGeometry(0, 0, 240, 100);
        area->setHorizontalScrollBarPolicy(across);
        auto* content = new QWidget;
        content->resize(500, 40);
        (new QLabel(name, content))->setGeometry(0, 0, 500, 40);
        area->setWidget(content);
    };
    struct Case {
        const char* name;
        std::function<void(QWidget&)> build;
        const char* problem; // nullptr: none
    };
    const Case cases[] = {
        {"a label narrower than its name",
         [&](QWidget& root) { (new QLabel(name, &root))->setGeometry(0, 0, 120, 40); },
         "text does not fit"},
        {"the name ends with an ellipsis",
         [&](QWidget& root) {
             auto* label = new ElidedLabel(&root);
             label->setText(name);
             label->setGeometry(0, 0, 120, 40);
         },
         nullptr},
        {"a label wider than its card",
         [&](QWidget& root) { (new QLabel(name, card(root)))->setGeometry(0, 0, 500, 40); },
         "text cut by its parent"},
        {"a button wider than its card",
         [&](QWidget& root) { (new QPushButton(name, card(root)))->setGeometry(0, 0, 500, 40); },
         "text cut by its parent"},
        {"scrolled across", [&](QWidget& root) { scrolled(root, Qt::ScrollBarAsNeeded); }, nullptr},
        {"in a scroll area that does not scroll across",
         [&](QWidget& root) { scrolled(root, Qt::ScrollBarAlwaysOff); }, "text cut by its parent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string all = problemsOf(c.build);
        if (c.problem)
            EXPECT_NE(all.find(c.problem), std::string::npos) << all;
        else
            EXPECT_EQ(all, "");
    }
}

} // namespace
