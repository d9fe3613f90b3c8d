/*
 * Holds the mock inventory in one instance, created on first use, and fills it from a bundled JSON
 * resource. The decoder has to be installed before the first call of shared(), because that call
 * loads the data; one set later takes effect only at another loadMockData call. Two mutexes divide
 * the state, one for the installed decoder and one for the current model.
 */
#include "ZephBPC/records/mocks/DIManagerMock.h"

#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "platform/bundle/Bundle.h"
#include "platform/log/Log.h"

#include <fstream>
#include <sstream>

namespace zephbpc {

namespace {

std::mutex decoderMutex;
DIManagerMock::MockDataDecoder installedDecoder;

} // namespace

// Starts with an empty model so that mockDataList() has one to return even when the load fails.
DIManagerMock::DIManagerMock() : mockDataList_(std::make_shared<zephcore::ZephLocalDataModel>()) {}

DIManagerMock& DIManagerMock::shared() {
    static DIManagerMock instance;
    static std::once_flag loaded;
    // The decoder runs inside this call_once, so it must not call shared() itself, which would
    // wait on the load in progress.
    std::call_once(loaded, [] { instance.loadMockData(); });
    return instance;
}

void DIManagerMock::setMockDataDecoder(MockDataDecoder decoder) {
    std::lock_guard lock(decoderMutex);
    installedDecoder = std::move(decoder);
}

std::shared_ptr<zephcore::ZephLocalDataModel> DIManagerMock::mockDataList() const {
    std::lock_guard lock(mutex_);
    return mockDataList_;
}

void DIManagerMock::setMockDataList(std::shared_ptr<zephcore::ZephLocalDataModel> model) {
    std::lock_guard lock(mutex_);
    // A null model becomes an empty one, which keeps mockDataList_ non-null for its readers.
    mockDataList_ = model ? std::move(model) : std::make_shared<zephcore::ZephLocalDataModel>();
}

void DIManagerMock::loadMockData() {
    auto file = platform::Bundle::main()->pathForResource("mockData", "json");
    if (!file) {
        platform::printLine("local File Not Found");
        return;
    }
    std::ifstream in(*file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
        platform::printLine("NSData Conversion failed");
        return;
    }
    MockDataDecoder decoder;
    {
        // Copied under the lock but called after its release, so a decoder may itself call
        // setMockDataDecoder without a deadlock.
        std::lock_guard lock(decoderMutex);
        decoder = installedDecoder;
    }
    try {
        const platform::json::Json envelope = platform::json::parse(bytes.str());
        // Tested after the parse, so malformed JSON is reported even when no decoder is installed.
        if (!decoder) {
            platform::printLine("No decoder for the mock inventory; the doubles answer from an "
                                "empty one");
            return;
        }
        auto model = decoder(envelope);
        // Counts only: the document may hold default accounts' passwords.
        if (model)
            platform::printLine("Mock inventory: " + std::to_string(model->countries.size()) +
                                " countries, " + std::to_string(model->cities.size()) + " cities");
        setMockDataList(std::move(model));
    } catch (const std::exception& error) {
        platform::printLine(error.what());
        platform::printLine("parsing failed");
    }
}

} // namespace zephbpc
