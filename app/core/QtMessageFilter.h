#pragma once

// Qt's own messages, as the program passes them on: every address in one is named by its
// scheme, host and path (platform::addressesForLog), so a warning that quotes a link the program
// handed to Qt ("Unable to detect a web browser to launch '...'") prints no query, which may
// carry a credential. The rest goes as it was to the handler in place before.
class QtMessageFilter {
public:
    // Installs the filter once for the process; later calls do nothing.
    static void install();
};
