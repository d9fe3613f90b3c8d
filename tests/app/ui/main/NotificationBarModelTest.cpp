#include "app/ui/main/NotificationBarModel.h"
#include "tests/app/ui/main/DashboardTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Bar = NotificationBarModel;

class NotificationBarModelTest : public dashboardtest::DashboardTest {
protected:
    void SetUp() override {
        DashboardTest::SetUp();
        model = std::make_unique<Bar>();
    }
    void TearDown() override {
        model.reset();
        DashboardTest::TearDown();
    }

    Bar::Notification message(std::string id, std::vector<std::string>* heard) {
        Bar::Notification value;
        value.id = id;
        value.title = "Title " + id;
        value.message = "Message " + id;
        value.primaryButtonTitle = "Go";
        value.closeable = true;
        value.color = Bar::Color::Yellow;
        value.delegate = [this, heard](Bar::Action action, const Bar::Notification& shown) {
            // The bar still shows the message while its delegate runs.
            heard->push_back(shown.id + " " + std::to_string(static_cast<int>(action)) +
                             (model->hidden.get() ? " hidden" : " showing"));
        };
        return value;
    }
    void show(const Bar::Notification& value) {
        platform::NotificationCenter::defaultCenter().post(Bar::showNotificationName, value);
    }

    std::unique_ptr<Bar> model; // made once the main executor is installed
};

TEST_F(NotificationBarModelTest, TheNewestMessageWinsAndItsDelegateHearsEachButtonBeforeTheBarHides) {
    std::vector<std::string> first, second;
    show(message("B", &second));
    show(message("B", &second));
    EXPECT_FALSE(model->hidden.get());
    EXPECT_EQ(model->message.get(), (Bar::Text{"Title B", "Message B"}));
    EXPECT_EQ(model->color.get(), Bar::Color::Yellow);

    for (auto action : {Bar::Action::primary, Bar::Action::secondary, Bar::Action::close}) {
        show(message("B", &second));
        model->buttonClicked(action);
        EXPECT_TRUE(model->hidden.get()) << "a message shown twice goes with one press";
        EXPECT_EQ(model->message.get(), std::nullopt);
        EXPECT_EQ(model->primaryButtonTitle.get(), std::nullopt);
    }
    EXPECT_EQ(second, (std::vector<std::string>{"B 0 showing", "B 1 showing", "B 2 showing"}));
}

// A message that a newer one covered waits under it and shows again once the newer one goes,
// pressed or taken down by its id; a hide without ids takes everything down.
TEST_F(NotificationBarModelTest, ACoveredMessageShowsAgainWhenTheNewerOneGoes) {
    std::vector<std::string> heard;
    const auto text = [this] {
        return model->hidden.get() ? std::string("hidden") : model->message.get()->title;
    };
    const auto takeDown = [](Bar::MessageIds ids) {
        platform::NotificationCenter::defaultCenter().post(Bar::hideNotificationName, ids);
    };
    show(message("A", &heard));
    show(message("B", &heard));
    model->buttonClicked(Bar::Action::close);
    EXPECT_EQ(heard, std::vector<std::string>{"B 2 showing"});
    EXPECT_EQ(text(), "Title A");
    EXPECT_EQ(model->notificationShowing->id, "A");
    takeDown({"A"});
    EXPECT_EQ(text(), "hidden");
    EXPECT_FALSE(model->notificationShowing);

    show(message("A", &heard));
    show(message("B", &heard));
    show(message("C", &heard));
    takeDown({"B", "X"}); // a waiting one: the bar stays as it is
    EXPECT_EQ(text(), "Title C");
    takeDown({"C"});
    EXPECT_EQ(text(), "Title A");
    show(message("C", &heard));
    show(message("A", &heard)); // shown again: the newest now, and only once
    takeDown({"A"});
    EXPECT_EQ(text(), "Title C");
    takeDown({"C"});
    EXPECT_EQ(text(), "hidden");

    show(message("A", &heard));
    show(message("B", &heard));
    platform::NotificationCenter::defaultCenter().post(Bar::hideNotificationName);
    EXPECT_EQ(text(), "hidden");
    takeDown({"B"});
    EXPECT_EQ(text(), "hidden");
}

TEST_F(NotificationBarModelTest, EmptyTitlesAndButtonsAndStrayNotices) {
    std::vector<std::string> heard;
    auto value = message("A", &heard);
    value.title = "";
    value.primaryButtonTitle = "";
    value.secondaryButtonTitle = std::nullopt;
    show(value);
    EXPECT_EQ(model->message.get()->plain(), " Message A");
    EXPECT_EQ(model->primaryButtonTitle.get(), std::nullopt);
    EXPECT_EQ(model->secondaryButtonTitle.get(), std::nullopt);

    // Another kind of object leaves the message; a hide drops it, so a later press calls no one.
    platform::NotificationCenter::defaultCenter().post(Bar::showNotificationName, std::string("x"));
    EXPECT_FALSE(model->hidden.get());
    platform::NotificationCenter::defaultCenter().post(Bar::hideNotificationName);
    EXPECT_TRUE(model->hidden.get());
    EXPECT_FALSE(model->notificationShowing);
    model->buttonClicked(Bar::Action::primary);
    EXPECT_TRUE(heard.empty());
    // Hiding keeps the last colour and close control.
    EXPECT_EQ(model->color.get(), Bar::Color::Yellow);
}

TEST_F(NotificationBarModelTest, ANoticeFromAnotherThreadIsShownOnTheMainExecutor) {
    std::vector<std::string> heard;
    const auto value = message("A", &heard);
    std::thread([&] { show(value); }).join();
    EXPECT_TRUE(model->hidden.get());
    executor->runUntilIdle();
    EXPECT_FALSE(model->hidden.get());
}

} // namespace
