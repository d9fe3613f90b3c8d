/*
 * Decides whether a body is to be gzip-coded, and codes it in memory. Three checks read header
 * values: what the client accepts, whether a coding is already named, and whether the content type
 * is one to compress. compress then turns a complete body into one gzip stream. The functions
 * share no state.
 */
#include "devservice/GzipEncoding.h"

#include "platform/text/Ascii.h"

#include <stdexcept>
#include <zlib.h>

namespace devservice {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

bool GzipEncoding::isAccepted(std::string_view acceptEncoding) {
    while (!acceptEncoding.empty()) {
        const auto comma = acceptEncoding.find(',');
        std::string_view item = acceptEncoding.substr(0, comma);
        // The item is cut off the front before it is judged, so `continue` moves on to the next
        // one. In "br, GZIP;q=0.5" the first pass skips "br"; the second finds GZIP with the
        // weight "q=0.5" and returns true.
        acceptEncoding =
            comma == std::string_view::npos ? std::string_view{} : acceptEncoding.substr(comma + 1);
        const auto semicolon = item.find(';');
        const std::string_view coding = trim(item.substr(0, semicolon));
        if (!platform::text::equalsIgnoringAsciiCase(coding, "gzip"))
            continue;
        if (semicolon == std::string_view::npos)
            return true;
        const std::string_view weight = trim(item.substr(semicolon + 1));
        return !(weight == "q=0" || weight == "q=0.0" || weight == "q=0.00" ||
                 weight == "q=0.000");
    }
    return false;
}

bool GzipEncoding::isCoding(std::string_view contentEncoding) {
    const std::string_view coding = trim(contentEncoding);
    return !coding.empty() && !platform::text::equalsIgnoringAsciiCase(coding, "identity");
}

bool GzipEncoding::suits(std::string_view contentType) {
    const std::string_view type = trim(contentType.substr(0, contentType.find(';')));
    // compress needs the whole body at once, which an event stream does not have. The test has to
    // come before the "text/" prefix, which would match this type too.
    if (type == "text/event-stream")
        return false;
    return type.starts_with("text/") || type == "application/json" ||
           type == "application/javascript" || type == "application/xml" ||
           type == "image/svg+xml";
}

std::string GzipEncoding::compress(std::string_view data) {
    z_stream stream{};
    // 15 window bits, + 16: a gzip header and trailer rather than zlib's.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("devservice: gzip cannot start");
    // deflateBound gives the most the data can take up, so the single Z_FINISH call has room to
    // reach Z_STREAM_END; the unused tail is cut off afterwards.
    std::string out(deflateBound(&stream, uLong(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Frees zlib's state before the result is checked, so that the throw does not leak it.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("devservice: gzip failed");
    return out;
}

} // namespace devservice
