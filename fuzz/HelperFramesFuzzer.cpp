// The helper daemon's side of its socket: the input is the byte stream a client sends. It is cut
// into frames (all at once, byte by byte, and with a small frame limit; each must cut the same
// frames), every frame is read as a request as the daemon dispatches it, the rule text of an
// "enableFirewall" request is read as the daemon reads it (the values it finds regenerate rules
// that read back as the same values), and the daemon's answer frames decode to what was sent.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"

#include "helpertool/HelperProtocol.h"
#include "helpertool/HelperRequest.h"
#include "helpertool/RuleTextParser.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/json/Json.h"

#include <string>
#include <vector>

namespace {

using platform::ipc::FrameDecoder;
using platform::json::Json;

struct Cut {
    std::vector<std::string> frames;
    bool broken = false;
    std::size_t pending = 0;
};

Cut cut(std::string_view stream, std::size_t chunk, std::size_t maxFrameSize) {
    FrameDecoder decoder(maxFrameSize);
    Cut result;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        decoder.append(stream.substr(at, chunk));
        while (auto frame = decoder.next())
            result.frames.push_back(std::move(*frame));
    }
    result.broken = decoder.broken();
    result.pending = decoder.pendingBytes();
    return result;
}

void checkCuts(std::string_view stream, const Cut& whole) {
    const Cut bytewise = cut(stream, 1, platform::ipc::defaultMaxFrameSize);
    fuzzsupport::require(bytewise.frames == whole.frames && bytewise.broken == whole.broken,
                         "a stream cuts into the same frames however it arrives");
    if (!whole.broken) {
        std::string again;
        for (const auto& frame : whole.frames)
            again += platform::ipc::encodeFrame(frame);
        fuzzsupport::require(again.size() + whole.pending == stream.size() &&
                                 stream.starts_with(again),
                             "frames encode back to the stream they came from");
    }
    constexpr std::size_t smallLimit = 16;
    const Cut small = cut(stream, stream.size() + 1, smallLimit);
    bool prefix = small.frames.size() <= whole.frames.size();
    for (std::size_t i = 0; prefix && i < small.frames.size(); ++i)
        prefix = small.frames[i] == whole.frames[i] && small.frames[i].size() <= smallLimit;
    fuzzsupport::require(prefix, "a frame limit only cuts the stream short");
}

// An answer frame as the daemon sends it decodes to the same message.
void checkAnswer(Json message, const std::optional<std::int64_t>& id) {
    if (id)
        message[HelperProtocol::idKey] = *id;
    FrameDecoder decoder;
    decoder.append(platform::ipc::encodeFrame(platform::json::dump(message)));
    const auto frame = decoder.next();
    fuzzsupport::require(frame && platform::json::tryParse(*frame) == message,
                         "an answer frame decodes to the answer");
}

// The daemon loads only the rules that the values read from a client's text regenerate.
void readRuleText(std::string_view text) {
    const auto parameters = parseKillSwitchRuleText(text);
    if (!parameters)
        return;
    const auto regenerated = zephhelper::killSwitchRuleText(*parameters);
    fuzzsupport::require(regenerated.has_value(), "values read from rule text regenerate rules");
    fuzzsupport::require(parseKillSwitchRuleText(*regenerated) == parameters,
                         "regenerated rules read back as the same values");
}

void dispatch(const std::string& frame) {
    const auto request = parseHelperRequest(frame);
    if (!request || request->arguments.empty()) {
        checkAnswer({{HelperProtocol::replyKey, Json::array({-1})}},
                    request ? request->id : std::nullopt);
        return;
    }
    const auto& arguments = request->arguments;
    checkAnswer({{HelperProtocol::logWithStdErrKey, "connectWithPaths - - - " + arguments.front()}},
                request->id);
    if (arguments.front() == HelperProtocol::enableFirewall && arguments.size() > 1)
        readRuleText(arguments[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto stream = fuzzsupport::text(data, size);
    const Cut whole = cut(stream, stream.size() + 1, platform::ipc::defaultMaxFrameSize);
    checkCuts(stream, whole);
    for (const auto& frame : whole.frames)
        dispatch(frame);
    return 0;
}
