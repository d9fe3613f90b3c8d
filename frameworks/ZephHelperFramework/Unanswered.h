#pragma once

namespace zephhelper {

// Why the helper did not answer a request.
enum class Unanswered {
    unreachable, // nothing listens on its socket, or what answered was not a reply
    silent,      // no reply within the deadline
    refuses,     // it closed the connection unanswered: it refuses this version of the program
    notMember,   // it closed the connection unanswered, and the user is not a member of the
                 // helper's group, whom it closes every connection of
};

} // namespace zephhelper
