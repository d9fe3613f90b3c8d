/*
 * Tests a row that offers the app for another device: which icon it shows, how its card reacts to
 * the pointer and which links it opens. A test hands the row a Device through setObjectValue, acts
 * on it, then reads its observables or the URLs the workspace recorded. The workspace and the
 * appearance provider are installed through static calls, outside the row, so they have to be in
 * place before the row needs them.
 */
#include "app/core/RecordingWorkspace.h"
#include "app/ui/main/SetupDevicesRowModel.h"
#include "tests/app/ui/main/MainWindowTestSupport.h"

namespace {

using Appearance = AppearanceProvider::Appearance;
using Device = SetupDevicesRowModel::Device;

class SetupDevicesRowModelTest : public mainwindowtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Workspace::install(workspace);
    }
    // Undoes SetUp in reverse order: the recorder is uninstalled first, then the base fixture is
    // taken down.
    void TearDown() override {
        Workspace::install(nullptr);
        MainWindowTest::TearDown();
    }

    // nullopt makes the provider report no appearance, which the row answers with the light icon.
    static void useAppearance(std::optional<Appearance> appearance) {
        AppearanceProvider::install(
            std::make_shared<storetest::FakeAppearanceProvider>(appearance));
    }
    // Keeps "no image" (nullopt) apart from an image with no bytes (an empty string).
    static std::optional<std::string> text(const SetupDevicesRowModel& row) {
        const auto& bytes = row.iconData.get();
        return bytes ? std::optional(std::string(bytes->begin(), bytes->end())) : std::nullopt;
    }

    static Device device(std::string url = "https://www.velmora.com/download/linux") {
        // "light-icon" and "dark-icon" in Base64.
        return {std::move(url), "Linux", "ZGFyay1pY29u", "bGlnaHQtaWNvbg=="};
    }

    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
};

TEST_F(SetupDevicesRowModelTest, TheIconIsTheVariantOfTheCurrentAppearance) {
    SetupDevicesRowModel row;
    // The nullopt row follows a dark one, so its light icon must come from a new choice and cannot
    // be left over.
    const std::pair<std::optional<Appearance>, const char*> table[] = {
        {Appearance::Light, "light-icon"},
        {Appearance::Dark, "dark-icon"},
        {std::nullopt, "light-icon"},
        {Appearance::Dark, "dark-icon"}};
    useAppearance(Appearance::Light);
    row.setObjectValue(device());
    for (const auto& [appearance, icon] : table) {
        useAppearance(appearance);
        row.refreshIcon(); // the appearance changed
        EXPECT_EQ(text(row), icon);
    }
}

TEST_F(SetupDevicesRowModelTest, AnIconThatIsNotBase64HasNoImageAndANonDeviceKeepsTheIcon) {
    SetupDevicesRowModel row;
    row.setObjectValue(device());
    EXPECT_EQ(text(row), "light-icon");

    // An object of another type does not clear the row; the earlier device's icon stays.
    row.setObjectValue(std::string("not a device"));
    EXPECT_EQ(text(row), "light-icon");

    // Decoding is strict: missing padding, a space inside, foreign characters and a trailing
    // newline are all refused. The first case also shows that a bad icon replaces the good one
    // with nothing.
    for (const char* invalid : {"bGlnaHQtaWNvbg", "bGlna HQtaWNvbg==", "!!!!", "bGlnaHQtaWNvbg==\n"}) {
        Device broken = device();
        broken.imageDataLight = invalid;
        row.setObjectValue(broken);
        EXPECT_EQ(text(row), std::nullopt) << invalid;
    }
}

TEST_F(SetupDevicesRowModelTest, TheCardTintsWhileThePointerIsOverTheRow) {
    SetupDevicesRowModel row;
    row.mouseEntered();
    EXPECT_TRUE(row.hovered.get());
    EXPECT_EQ(row.backgroundColor.get(), themeColorName::CardTint);
    row.mouseExited();
    EXPECT_FALSE(row.hovered.get());
    EXPECT_EQ(row.backgroundColor.get(), themeColorName::Card);
}

TEST_F(SetupDevicesRowModelTest, OpensOnlyAWholeHttpsLinkWithTheLinkParameters) {
    useAppearance(Appearance::Dark);
    SetupDevicesRowModel row;
    row.openURLClicked(); // no device yet
    row.setObjectValue(device("https://www.velmora.com/download/linux?ref=app"));
    row.openURLClicked();
    ASSERT_EQ(workspace->openedURLs.size(), 1u);
    // The link already has a query, so the parameters are joined with "&", and theme=dark comes
    // from the appearance set above.
    EXPECT_EQ(workspace->openedURLs[0],
              "https://www.velmora.com/download/linux?ref=app&version=2.5.0-QA17&platform=mac"
              "&utm_medium=apps&utm_source=mac&utm_campaign=2.5.0-QA17&theme=dark&locale=en");

    // Text around a link, plain http, other schemes and an empty string open nothing. The recorder
    // still holds the one link from above, so a single extra opening would fail the last check.
    for (const char* refused : {"Get it at https://www.velmora.com/download",
                                "http://www.velmora.com/download", "file:///etc/passwd",
                                "javascript:alert(1)", ""}) {
        row.setObjectValue(device(refused));
        row.openURLClicked();
    }
    row.setObjectValue(std::string("not a device"));
    row.openURLClicked();
    EXPECT_EQ(workspace->openedURLs.size(), 1u);
}

} // namespace
