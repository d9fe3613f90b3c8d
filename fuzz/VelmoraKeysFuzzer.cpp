// The keys file (VelmoraKeys.json, mode 0600) as the accessors read it: the input is the file's
// content. Whatever it holds, every accessor answers a text (empty when the value is missing or
// not a text).
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/ScratchDirectory.h"

#include "frameworks/VelmoraKeys/VelmoraKeys.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace {

const std::filesystem::path& keysFile() {
    static const auto file = fuzzsupport::scratchDirectory() / "VelmoraKeys.json";
    return file;
}

void writeKeysFile(std::string_view content) {
    const int fd = ::open(keysFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write " + keysFile().string());
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n <= 0)
            break;
        content.remove_prefix(std::size_t(n));
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VelmoraKeys::setKeysFile(keysFile());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeKeysFile(fuzzsupport::text(data, size));
    VelmoraKeys::setKeysFile(keysFile()); // reports each problem of this file once
    const VelmoraKeys keys;
    for (const auto accessor :
         {&VelmoraKeys::aWSClientIDMac, &VelmoraKeys::aWSSecretMac,
          &VelmoraKeys::loginHeaderSaltMac, &VelmoraKeys::aPISalt,
          &VelmoraKeys::errorReportingDSNMac, &VelmoraKeys::analyticsTokenDev,
          &VelmoraKeys::analyticsTokenQA, &VelmoraKeys::analyticsTokenBeta,
          &VelmoraKeys::analyticsTokenProduction, &VelmoraKeys::analyticsTokenAlpha,
          &VelmoraKeys::passwordKeyMac, &VelmoraKeys::zephSecretKeyMac})
        (keys.*accessor)();
    return 0;
}
