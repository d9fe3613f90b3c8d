#pragma once

#include <cstdint>
#include <linux/netlink.h>
#include <optional>
#include <string>
#include <vector>

// One question to the kernel over rtnetlink (routes, links), answered at once without a child
// process, in the network namespace of the caller.
namespace Rtnetlink {

struct Answer {
    int error = 0;             // the kernel's errno for the question; 0 when it answered
    std::vector<char> message; // the answering message, header included, when it did
};

// Sends `request` (whose nlmsg_len covers its attributes) and returns the kernel's answer of
// type `answerType`, or its error; nothing, with `problem`, when the kernel cannot be asked or
// does not answer.
std::optional<Answer> ask(nlmsghdr& request, std::uint16_t answerType, std::string& problem);

// Appends an attribute to `request`, which has room for it.
void addAttribute(nlmsghdr& request, unsigned short type, const void* data, std::size_t size);

} // namespace Rtnetlink
