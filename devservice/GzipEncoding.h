#pragma once

#include <string>
#include <string_view>

namespace devservice {

// The service's own content coding: gzip, as object storage and the APIs answer a client that
// accepts it. (The HTTP library would otherwise choose brotli at its slowest setting, which takes
// many seconds for a large inventory.)
class GzipEncoding {
public:
    // Whether an Accept-Encoding value accepts gzip (listed, and not with q=0).
    static bool isAccepted(std::string_view acceptEncoding);
    // Whether a Content-Encoding value names a content coding (anything but identity).
    static bool isCoding(std::string_view contentEncoding);
    // Whether a body of this content type is worth compressing (text, JSON, XML, scripts).
    static bool suits(std::string_view contentType);
    // The gzip stream of `data`.
    static std::string compress(std::string_view data);
};

} // namespace devservice
