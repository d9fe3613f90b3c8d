#include "app/core/SpooledUploader.h"

#include "app/core/MainQueue.h"
#include "platform/crypto/Crypto.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/http/HttpBody.h"
#include "platform/http/HttpClient.h"
#include "platform/log/Log.h"
#include "platform/paths/Paths.h"
#include "platform/posix/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <unistd.h>

namespace {

// One writer for every spool: two uploaders of the same file (a client started again) write it
// in turn.
std::shared_ptr<platform::SerialQueue> spoolWriter() {
    static const auto writer = std::make_shared<platform::SerialQueue>("spool-writer");
    return writer;
}

// Appends all of `text`; the error when it could not.
std::optional<std::string> append(const std::filesystem::path& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::strerror(errno);
    std::optional<std::string> failure;
    for (std::size_t done = 0; done < text.size();) {
        const auto written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            failure = written < 0 ? std::strerror(errno) : "nothing written";
            break;
        }
        done += std::size_t(written);
    }
    ::close(fd);
    return failure;
}

// A line that marks the file's first `records` records delivered; `digest` is the MD5 of the
// last of them. A JSON array: a loader that knows no markers drops it as it drops any line that
// is not an object.
std::string deliveredMarker(std::uint64_t records, const std::string& digest) {
    return platform::json::dump(platform::json::Json::array({"delivered", records, digest})) + '\n';
}

// The records and digest of a marker line.
std::optional<std::pair<std::uint64_t, std::string>>
deliveredMarker(const platform::json::Json& line) {
    if (!line.is_array() || line.size() != 3 || line[0] != "delivered" ||
        !line[1].is_number_unsigned() || !line[2].is_string())
        return std::nullopt;
    return std::pair(line[1].get<std::uint64_t>(), line[2].get<std::string>());
}

} // namespace

std::shared_ptr<SpooledUploader> SpooledUploader::create(Options options) {
    auto uploader = std::make_shared<SpooledUploader>(std::move(options), CreateKey{});
    uploader->postToWriter(&SpooledUploader::load);
    uploader->timer_ = uploader->options_.executor->scheduleRepeating(
        uploader->options_.flushInterval, [weak = std::weak_ptr(uploader)] {
            if (auto self = weak.lock())
                self->flush();
        });
    return uploader;
}

SpooledUploader::SpooledUploader(Options options, CreateKey)
    : options_(std::move(options)), writer_(spoolWriter()) {
    if (!options_.executor)
        options_.executor = MainQueue::executor();
    if (!options_.http)
        options_.http = &platform::HttpClient::shared();
}

SpooledUploader::~SpooledUploader() {
    if (timer_)
        timer_->invalidate();
}

void SpooledUploader::postToWriter(void (SpooledUploader::*task)()) {
    // The task keeps the uploader: what it was handed reaches the file even when its client
    // lets go of it first.
    writer_->post([self = shared_from_this(), task] { (self.get()->*task)(); });
}

void SpooledUploader::load() {
    std::deque<std::string> lines;
    std::size_t read = 0;
    std::uint64_t records = 0; // of the file, so far
    std::uint64_t first = 0;   // the record of the file that lines.front() is
    bool cut = false;          // the last line has no end: a later append would join it
    {
        std::ifstream in(options_.spoolFile);
        for (std::string line; std::getline(in, line);) {
            ++read;
            cut = in.eof();
            const auto value = platform::json::tryParse(line);
            if (!value)
                continue;
            if (value->is_object()) {
                lines.push_back(platform::json::dump(*value));
                ++records;
                if (lines.size() > options_.capacity) {
                    lines.pop_front();
                    ++first;
                }
            } else if (const auto marker = deliveredMarker(*value)) {
                // Only when the last record it names is the one it describes: a marker that does
                // not match sends again rather than lose a record.
                const auto& [delivered, digest] = *marker;
                if (delivered > first && delivered <= records &&
                    platform::crypto::md5Hex(lines[delivered - 1 - first]) == digest) {
                    lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(delivered - first));
                    first = delivered;
                }
            }
        }
    }
    {
        // Older than anything handed over meanwhile, which is not in the file yet.
        std::lock_guard lock(mutex_);
        fileStart_ = nextSequence_;
        queueWrittenLocked(lines);
    }
    fileLines_ = read;
    rewriteNeeded_ = cut;
    markable_ = !cut && first == 0 && records == read;
    compactIfStale(1);
}

void SpooledUploader::queueWrittenLocked(std::deque<std::string>& lines) {
    for (auto& line : lines)
        queue_.push_back({nextSequence_++, std::move(line)});
    while (!queue_.empty() && queue_.size() + incoming_.size() > options_.capacity)
        queue_.pop_front();
}

void SpooledUploader::enqueue(platform::json::Json record, Completion complete) {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back({std::move(record), std::move(complete)});
        while (queue_.size() + incoming_.size() > options_.capacity) {
            if (!queue_.empty()) {
                queue_.pop_front();
                continue;
            }
            // Let go of on the writer thread, unless it is that far behind.
            if (dropped_.size() < options_.capacity)
                dropped_.push_back(std::move(incoming_.front()));
            incoming_.pop_front();
        }
        post = !writeScheduled_;
        writeScheduled_ = true;
    }
    if (post)
        postToWriter(&SpooledUploader::writeIncoming);
}

void SpooledUploader::writeIncoming() {
    std::deque<Incoming> records;
    std::deque<Incoming> dropped;
    {
        std::lock_guard lock(mutex_);
        records.swap(incoming_);
        dropped.swap(dropped_);
        writeScheduled_ = false;
        writing_ = !records.empty();
    }
    if (records.empty())
        return;
    std::deque<std::string> lines;
    std::string text;
    for (auto& [record, complete] : records) {
        try {
            if (complete)
                complete(record);
            lines.push_back(platform::json::dump(record));
        } catch (const std::exception& error) {
            platform::printLine(std::string("SpooledUploader: a record was dropped: ") +
                                error.what());
            continue;
        }
        text += lines.back();
        text += '\n';
    }
    records.clear();
    appendToSpool(text);
    const std::size_t written = lines.size();
    bool flushNow = false;
    {
        std::lock_guard lock(mutex_);
        queueWrittenLocked(lines);
        writing_ = false;
        flushNow = std::exchange(flushAfterWrite_, false);
    }
    fileLines_ += written;
    compactIfStale(options_.capacity);
    if (flushNow)
        options_.executor->post([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->flush();
        });
}

// Rewrites the spool with only what waits once it holds at least `threshold` other lines.
void SpooledUploader::compactIfStale(std::size_t threshold) {
    std::size_t waiting = 0;
    {
        std::lock_guard lock(mutex_);
        waiting = queue_.size();
    }
    if (rewriteNeeded_ || fileLines_ >= waiting + threshold)
        compact();
}

void SpooledUploader::compactIfDelivered() {
    bool delivered = false;
    {
        std::lock_guard lock(mutex_);
        delivered = delivered_ > 0;
    }
    if (delivered || rewriteNeeded_)
        compact();
}

void SpooledUploader::compact() {
    std::string content;
    std::size_t lines = 0;
    std::size_t delivered = 0;
    std::uint64_t start = 0;
    {
        // Only this thread adds to the queue; the others take from its front, which leaves
        // lines of the file behind as the appends do.
        std::lock_guard lock(mutex_);
        for (const auto& entry : queue_) {
            content += entry.line;
            content += '\n';
        }
        lines = queue_.size();
        delivered = delivered_;
        start = queue_.empty() ? nextSequence_ : queue_.front().sequence;
    }
    platform::Paths::ensurePrivateDirectory(options_.spoolFile.parent_path());
    if (const auto failure = platform::replaceFileAtomically(options_.spoolFile, content, 0600)) {
        writeFailed(*failure);
        return;
    }
    fileLines_ = lines;
    rewriteNeeded_ = false;
    markable_ = true;
    fileStart_ = start;
    std::lock_guard lock(mutex_);
    delivered_ -= delivered;
}

void SpooledUploader::writeFailed(const std::string& failure) {
    if (!std::exchange(writeFailureTold_, true))
        platform::printLine("SpooledUploader: cannot write " + options_.spoolFile.string() + ": " +
                            failure + "; the records wait in memory");
}

void SpooledUploader::appendToSpool(const std::string& text) {
    platform::Paths::ensurePrivateDirectory(options_.spoolFile.parent_path());
    if (const auto failure = append(options_.spoolFile, text)) {
        writeFailed(*failure);
        // The file may end in a part of a line now: it is written afresh as soon as it can be.
        rewriteNeeded_ = true;
        markable_ = false;
    }
}

void SpooledUploader::markDelivered(std::uint64_t lastSequence, const std::string& digest) {
    if (!markable_ || lastSequence < fileStart_)
        return; // the file cannot say, or no longer holds them
    appendToSpool(deliveredMarker(lastSequence - fileStart_ + 1, digest));
    ++fileLines_;
    compactIfStale(options_.capacity);
}

void SpooledUploader::flush() {
    std::string body;
    std::uint64_t lastSequence = 0;
    std::string digest;
    {
        std::lock_guard lock(mutex_);
        if (!incoming_.empty() || writing_)
            flushAfterWrite_ = true;
        if (uploading_ || queue_.empty())
            return;
        uploading_ = true;
        const std::string* last = nullptr;
        // The records are JSON text already.
        body = "{\"token\":" + platform::json::dump(options_.key) + ",\"batch\":[";
        for (std::size_t i = 0; i < queue_.size() && i < options_.batchSize; ++i) {
            body += (i ? "," : "") + queue_[i].line;
            lastSequence = queue_[i].sequence;
            last = &queue_[i].line;
        }
        body += "]}";
        if (last)
            digest = platform::crypto::md5Hex(*last);
    }
    platform::HttpRequest request;
    request.method = platform::HttpMethod::Post;
    request.url = options_.collectorURL;
    request.headers = {{"Content-Type", platform::jsonContentType}};
    request.body = std::move(body);
    request.idleTimeout = std::chrono::seconds(30);
    request.deadline = std::chrono::seconds(60);
    request.maxResponseSize = 64 << 10; // the collector answers with a short status
    options_.http->send(std::move(request), options_.executor,
                        [weak = weak_from_this(), lastSequence,
                         digest = std::move(digest)](platform::HttpResult result) mutable {
                            if (auto self = weak.lock())
                                self->uploaded(lastSequence, std::move(digest),
                                               result.succeeded() &&
                                                   result.response.status >= 200 &&
                                                   result.response.status <= 299);
                        });
}

void SpooledUploader::uploaded(std::uint64_t lastSequence, std::string digest, bool accepted) {
    bool more = false;
    {
        // Still uploading until the batch is marked delivered in the file.
        std::lock_guard lock(mutex_);
        if (accepted) {
            while (!queue_.empty() && queue_.front().sequence <= lastSequence) {
                queue_.pop_front();
                ++delivered_;
            }
            more = !queue_.empty();
            if (!more && (!incoming_.empty() || writing_))
                flushAfterWrite_ = true;
        }
    }
    writer_->post(
        [self = shared_from_this(), lastSequence, digest = std::move(digest), accepted, more] {
            if (accepted)
                self->markDelivered(lastSequence, digest);
            if (!more) // the end of this flush: the file loses what was delivered, once
                self->compactIfStale(1);
            self->options_.executor->post([weak = self->weak_from_this(), more] {
                if (auto uploader = weak.lock())
                    uploader->nextBatch(more);
            });
        });
}

void SpooledUploader::nextBatch(bool more) {
    {
        std::lock_guard lock(mutex_);
        uploading_ = false;
    }
    if (more)
        flush();
}

std::size_t SpooledUploader::pendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + incoming_.size();
}

bool SpooledUploader::finishWriting(std::chrono::milliseconds timeout) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    writer_->post([self = shared_from_this(), done = std::move(done)] {
        self->writeIncoming();
        self->compactIfDelivered();
        done->set_value();
    });
    if (finished.wait_for(timeout) != std::future_status::ready)
        return false;
    try {
        finished.get();
        return true;
    } catch (const std::future_error&) {
        return false; // the writer has stopped
    }
}
