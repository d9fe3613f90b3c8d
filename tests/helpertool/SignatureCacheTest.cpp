// The daemon's memory of clients' signatures: a verdict is reused only while neither the
// executable nor its signature file has changed in any way, and it is kept only for files that
// changed longer than a tick of the clock that stamps change times ago.
#include "helpertool/CodesignCheck.h"
#include "helpertool/HelperLog.h"
#include "platform/codesign/CodeSignature.h"
#include "platform/codesign/SigningKey.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using platform::codesign::SigningKey;
using testing::HasSubstr;

namespace {

struct Change {
    const char* what;
    std::function<void(const fs::path& executable)> apply;
    const char* verdict; // what the check finds afterwards; empty: the signature holds
    // The change follows signing and checking at once, within the tick that stamped the
    // signed file (on kernels that stamp by tick it then keeps its change time).
    bool withinTheTick = false;
};

void rewriteFirstByte(const fs::path& file) {
    std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << 'z';
}

timespec now() {
    timespec time{};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

class SignatureCacheTest : public testing::Test {
protected:
    void SetUp() override {
        std::ofstream(executable, std::ios::binary) << std::string(100000, 'x');
        ASSERT_FALSE(platform::codesign::signExecutable(executable, key, "com.example", "1.0"));
    }

    CodesignCheck::SecStaticCode code() const {
        return {platform::UniqueFd(::open(executable.c_str(), O_RDONLY | O_CLOEXEC)), executable};
    }
    SignatureCache::Key keyNow() const {
        const auto opened = code();
        return {executable.string(), *FileIdentity::of(opened.executable.get()),
                FileIdentity::of(platform::codesign::signatureFileFor(executable))};
    }
    // Waits until the files changed longer ago than the cache asks of a verdict it keeps.
    void waitUntilSettled() {
        while (!SignatureCache::settled(keyNow(), now()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The check's answer: empty when the signature holds, otherwise why not.
    std::string check() {
        std::string error;
        HelperLog::Capture quiet;
        return CodesignCheck::secCodeInfo(code(), error, &cache) ? std::string() : error;
    }

    testsupport::TempDir dir{"signature-cache"};
    fs::path executable = dir / "client";
    SigningKey key = SigningKey::generate();
    SignatureCache cache;
};

} // namespace

TEST_F(SignatureCacheTest, AVerdictIsReusedWhileTheFilesAreUnchanged) {
    waitUntilSettled();
    EXPECT_EQ(check(), "");
    EXPECT_EQ(cache.size(), 1u);
    // What is remembered is what counts: the file is not read again.
    cache.store(keyNow(), {std::nullopt, "remembered"});
    EXPECT_EQ(check(), "remembered");
    EXPECT_EQ(check(), "remembered");
}

TEST_F(SignatureCacheTest, AnyChangeToTheExecutableOrItsSignatureIsCheckedAgain) {
    const Change changes[] = {
        {"bytes appended", [](const fs::path& file) { std::ofstream(file, std::ios::app) << 'y'; },
         "the signature does not match the executable"},
        {"bytes rewritten in place, same size", rewriteFirstByte,
         "the signature does not match the executable"},
        {"bytes rewritten in place, same size, within the tick of signing", rewriteFirstByte,
         "the signature does not match the executable", true},
        {"modification time set back",
         [](const fs::path& file) {
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ::utimensat(AT_FDCWD, file.c_str(), times, 0);
         },
         ""},
        {"mode changed", [](const fs::path& file) { ::chmod(file.c_str(), 0700); }, ""},
        {"signed again by another key",
         [](const fs::path& file) {
             platform::codesign::signExecutable(file, SigningKey::generate(), "com.example", "1.0");
         },
         ""},
        {"signature removed",
         [](const fs::path& file) { fs::remove(platform::codesign::signatureFileFor(file)); },
         "no signature at "},
    };
    for (const Change& change : changes) {
        SetUp();
        if (change.withinTheTick) {
            // What the daemon would keep of a check right after signing, as it would keep it.
            ASSERT_EQ(check(), "") << change.what;
        } else {
            waitUntilSettled();
            ASSERT_EQ(check(), "") << change.what;
            cache.store(keyNow(), {std::nullopt, "remembered"});
        }
        change.apply(executable);
        const std::string verdict = check();
        if (std::string(change.verdict).empty())
            EXPECT_EQ(verdict, "") << change.what;
        else
            EXPECT_THAT(verdict, HasSubstr(change.verdict)) << change.what;
        // The new verdict is remembered in turn (a missing signature file needs no memory).
        if (!fs::exists(platform::codesign::signatureFileFor(executable)))
            continue;
        cache.store(keyNow(), {std::nullopt, "remembered again"});
        EXPECT_EQ(check(), "remembered again") << change.what;
    }
}

TEST_F(SignatureCacheTest, KeepsNoVerdictOnFilesChangedWithinATickOfTheCheck) {
    timespec resolution{};
    ASSERT_EQ(::clock_getres(CLOCK_REALTIME_COARSE, &resolution), 0);
    const auto changedAt = [&](const timespec& time) {
        SignatureCache::Key key = keyNow();
        key.executable.changed = time;
        key.signatureFile->changed = time;
        return key;
    };
    const timespec started{1'700'000'000, 500'000'000};
    const timespec withinTheTick{started.tv_sec, started.tv_nsec - resolution.tv_nsec};
    const timespec earlier{started.tv_sec - 1, started.tv_nsec};
    EXPECT_FALSE(SignatureCache::settled(changedAt(started), started));
    EXPECT_FALSE(SignatureCache::settled(changedAt(withinTheTick), started));
    EXPECT_TRUE(SignatureCache::settled(changedAt(earlier), started));
    // The signature file counts as much as the executable.
    SignatureCache::Key key = changedAt(earlier);
    key.signatureFile->changed = started;
    EXPECT_FALSE(SignatureCache::settled(key, started));
}

TEST_F(SignatureCacheTest, HoldsABoundedNumberOfVerdicts) {
    SignatureCache small(2);
    for (int i = 0; i < 3; ++i) {
        SignatureCache::Key key = keyNow();
        key.path += std::to_string(i);
        small.store(key, {std::nullopt, std::to_string(i)});
    }
    EXPECT_EQ(small.size(), 2u);
    SignatureCache::Key first = keyNow();
    first.path += "0";
    EXPECT_EQ(small.find(first), std::nullopt); // the least recently used went
}
