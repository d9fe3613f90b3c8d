#include "platform/json/FileDump.h"

#include <algorithm>
#include <memory>
#include <stdio.h>

namespace platform::json {

namespace {

// The serialiser's output straight into a (buffered) file, which the caller holds locked.
class FileOutput : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit FileOutput(std::FILE* file) : file_(file) {}
    void write_character(char c) override { ok_ &= ::putc_unlocked(c, file_) != EOF; }
    void write_characters(const char* s, std::size_t length) override {
        ok_ &= ::fwrite_unlocked(s, 1, length, file_) == length;
    }
    bool ok() const { return ok_; }

private:
    std::FILE* file_;
    bool ok_ = true;
};

} // namespace

bool dumpTo(std::FILE* file, const Json& value, int indent) {
    auto output = std::make_shared<FileOutput>(file);
    nlohmann::detail::serializer<Json> serializer(output, ' ', Json::error_handler_t::replace);
    // One lock for the whole answer instead of one per character.
    ::flockfile(file);
    const std::unique_ptr<std::FILE, decltype(&::funlockfile)> unlock(file, &::funlockfile);
    serializer.dump(value, indent >= 0, false, static_cast<unsigned int>(std::max(indent, 0)));
    return output->ok();
}

} // namespace platform::json
