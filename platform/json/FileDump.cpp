#include "platform/json/FileDump.h"

#include "platform/json/FileOutput.h"

#include <algorithm>
#include <memory>
#include <stdio.h>

namespace platform::json {

bool dumpTo(std::FILE* file, const Json& value, int indent) {
    auto output = std::make_shared<FileOutput>(file);
    nlohmann::detail::serializer<Json> serializer(output, ' ', Json::error_handler_t::replace);
    // One lock for the whole answer instead of one per character.
    ::flockfile(file);
    const std::unique_ptr<std::FILE, decltype(&::funlockfile)> unlock(file, &::funlockfile);
    serializer.dump(value, indent >= 0, false, static_cast<unsigned int>(std::max(indent, 0)));
    return output->flush();
}

} // namespace platform::json
