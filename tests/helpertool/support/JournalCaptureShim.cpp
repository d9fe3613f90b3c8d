// Preloaded into the daemon (LD_PRELOAD) in place of the journal: each entry the daemon hands the
// journal is appended to the file that VELMORA_JOURNAL_FILE names, its message as it came and a
// line feed after it, so a test reads the journal's lines as it reads the trace's. Each entry is
// appended with one write, whole, whichever thread sends it.
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/uio.h>
#include <unistd.h>

extern "C" int sd_journal_sendv(const struct iovec* fields, int count) {
    const char* file = std::getenv("VELMORA_JOURNAL_FILE");
    if (!file)
        return 0;
    constexpr std::string_view message = "MESSAGE=";
    std::string entry;
    for (int i = 0; i < count; ++i) {
        const std::string_view field(static_cast<const char*>(fields[i].iov_base),
                                     fields[i].iov_len);
        if (field.starts_with(message))
            entry.append(field.substr(message.size()));
    }
    entry += '\n';
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    [[maybe_unused]] const auto written = ::write(fd, entry.data(), entry.size());
    ::close(fd);
    return 0;
}
