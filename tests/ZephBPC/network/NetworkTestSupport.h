#pragma once

#include "ZephBPC/network/BPCNetworkContext.h"
#include "ZephBPC/records/BaseException.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "devservice/DevService.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpClient.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace networktest {

using namespace std::chrono_literals;

// The code and domain of an error's inner exception, whatever its kind.
struct Inner {
    std::int64_t code = 0;
    std::string domain;
};
inline std::optional<Inner> innerOf(const zephbpc::BaseException& error) {
    if (const auto inner = error.innerBaseException())
        return Inner{inner->errorCode, inner->errorDomain.value_or("")};
    if (const auto* inner = error.innerError())
        return Inner{inner->code, inner->domain};
    return std::nullopt;
}

// A request as sent, without its Accept-Encoding line, and that line's value (the codings the
// library's transport asks for on every request).
inline std::pair<std::string, std::string> withoutAcceptEncoding(std::string request) {
    const std::string name = "Accept-Encoding: ";
    const auto start = request.find(name);
    if (start == std::string::npos)
        return {request, ""};
    const auto end = request.find("\r\n", start);
    const std::string value = request.substr(start + name.size(), end - start - name.size());
    request.erase(start, end + 2 - start);
    return {request, value};
}

// What a completion of the library received, and how often it was called.
template <class T> struct Answer {
    std::shared_ptr<T> result;
    std::shared_ptr<zephbpc::BaseException> error;
    int calls = 0;
};

// A devservice on loopback, a network context whose completions run on a manual executor
// driven by the test thread, and the library's database in a folder of its own, owned by that
// executor.
class NetworkTest : public testing::Test {
protected:
    explicit NetworkTest(devservice::DevService::Options options = {})
        : service(std::move(options)) {
        zephbpc::DatabaseHelper::configure({dir.path(), executor, nullptr});
        defaults.removeObjectForKey("activeUrl");
    }
    ~NetworkTest() override { zephbpc::DatabaseHelper::resetForTesting(); }

    std::shared_ptr<zephbpc::BPCNetworkContext> makeContext(std::string storageBaseUrl = {}) {
        zephbpc::BPCNetworkContext::Options options;
        options.executor = executor;
        options.httpClient = &client;
        options.userDefaults = &defaults;
        options.objectStorageBaseUrl =
            storageBaseUrl.empty() ? service.url("/bpc") : std::move(storageBaseUrl);
        // The low-speed window. The service compresses a whole reply before its first byte goes
        // out, which for the large inventory under a sanitizer and load can take over 10 s.
        options.requestTimeout = testsupport::scaledForSanitizer(10s);
        return std::make_shared<zephbpc::BPCNetworkContext>(std::move(options));
    }

    // Starts an operation and drives the executor until its completion ran, checking that it
    // runs on the executor and exactly once.
    template <class T>
    Answer<T>
    await(const std::function<
          void(std::function<void(std::shared_ptr<T>, std::shared_ptr<zephbpc::BaseException>)>)>&
              start) {
        auto answer = std::make_shared<Answer<T>>();
        start([this, answer](std::shared_ptr<T> result,
                             std::shared_ptr<zephbpc::BaseException> error) {
            EXPECT_TRUE(executor->isCurrent());
            ++answer->calls;
            answer->result = std::move(result);
            answer->error = std::move(error);
        });
        EXPECT_TRUE(executor->runUntil([&] { return answer->calls > 0; }, 60s));
        // Anything that would call it a second time has had its chance.
        std::this_thread::sleep_for(20ms);
        executor->runUntilIdle();
        EXPECT_EQ(answer->calls, 1);
        return *answer;
    }

    devservice::DevService service;
    std::shared_ptr<platform::ManualExecutor> executor =
        std::make_shared<platform::ManualExecutor>();
    platform::HttpClient client;
    testsupport::TempDir dir{"bpcnet"};
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    std::shared_ptr<zephbpc::BPCNetworkContext> context = makeContext();
};

} // namespace networktest
