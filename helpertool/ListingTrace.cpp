#include "helpertool/ListingTrace.h"

#include "helpertool/HelperLog.h"
#include "platform/text/Utf8.h"

void ListingTrace::write(Kind kind, std::string_view listing, std::uint64_t changes,
                         Clock::time_point now) {
    while (!listing.empty() && listing.back() == '\n')
        listing.remove_suffix(1);
    if (listing.empty() || !platform::text::isValidUtf8(listing))
        return;
    {
        const std::lock_guard lock(mutex_);
        Written& last = written_[static_cast<std::size_t>(kind)];
        if (last.any &&
            (listing == last.text || (changes == last.changes && now < last.at + spacing)))
            return;
        last = {true, std::string(listing), changes, now};
    }
    HelperLog::trace(listing);
}
