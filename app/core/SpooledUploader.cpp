#include "app/core/SpooledUploader.h"

#include "app/core/MainQueue.h"
#include "platform/http/HttpBody.h"
#include "platform/http/HttpClient.h"
#include "platform/paths/Paths.h"
#include "platform/posix/AtomicFile.h"

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

std::shared_ptr<SpooledUploader> SpooledUploader::create(Options options) {
    auto uploader = std::make_shared<SpooledUploader>(std::move(options), CreateKey{});
    uploader->load();
    uploader->timer_ = uploader->options_.executor->scheduleRepeating(
        uploader->options_.flushInterval, [weak = std::weak_ptr(uploader)] {
            if (auto self = weak.lock())
                self->flush();
        });
    return uploader;
}

SpooledUploader::SpooledUploader(Options options, CreateKey) : options_(std::move(options)) {
    if (!options_.executor)
        options_.executor = MainQueue::executor();
    if (!options_.http)
        options_.http = &platform::HttpClient::shared();
}

SpooledUploader::~SpooledUploader() {
    if (timer_)
        timer_->invalidate();
}

void SpooledUploader::load() {
    std::ifstream in(options_.spoolFile);
    std::string line;
    bool dropped = false;
    std::lock_guard lock(mutex_);
    while (std::getline(in, line)) {
        if (auto record = platform::json::tryParse(line); record && record->is_object())
            dropped = push(platform::json::dump(*record)) || dropped;
        else
            dropped = dropped || !line.empty();
    }
    if (dropped)
        rewriteSpool();
}

// Under the lock. True when the oldest record made room.
bool SpooledUploader::push(std::string line) {
    queue_.push_back({nextSequence_++, std::move(line)});
    if (queue_.size() <= options_.capacity)
        return false;
    queue_.pop_front();
    return true;
}

// Under the lock.
void SpooledUploader::rewriteSpool() const {
    std::string content;
    for (const auto& entry : queue_)
        content += entry.line + "\n";
    platform::Paths::ensurePrivateDirectory(options_.spoolFile.parent_path());
    platform::replaceFileAtomically(options_.spoolFile, content, 0600);
}

void SpooledUploader::enqueue(const platform::json::Json& record) {
    std::string line = platform::json::dump(record);
    std::lock_guard lock(mutex_);
    if (push(line)) {
        rewriteSpool();
        return;
    }
    platform::Paths::ensurePrivateDirectory(options_.spoolFile.parent_path());
    const int fd =
        ::open(options_.spoolFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // the record still waits in memory
    line += '\n';
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

void SpooledUploader::flush() {
    std::string body;
    std::uint64_t lastSequence = 0;
    {
        std::lock_guard lock(mutex_);
        if (uploading_ || queue_.empty())
            return;
        uploading_ = true;
        // The records are JSON text already.
        body = "{\"token\":" + platform::json::dump(options_.key) + ",\"batch\":[";
        for (std::size_t i = 0; i < queue_.size() && i < options_.batchSize; ++i) {
            body += (i ? "," : "") + queue_[i].line;
            lastSequence = queue_[i].sequence;
        }
        body += "]}";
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
                        [weak = weak_from_this(), lastSequence](platform::HttpResult result) {
                            if (auto self = weak.lock())
                                self->uploaded(lastSequence, result.succeeded() &&
                                                                 result.response.status >= 200 &&
                                                                 result.response.status <= 299);
                        });
}

void SpooledUploader::uploaded(std::uint64_t lastSequence, bool accepted) {
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        uploading_ = false;
        if (!accepted)
            return;
        while (!queue_.empty() && queue_.front().sequence <= lastSequence)
            queue_.pop_front();
        rewriteSpool();
        more = !queue_.empty();
    }
    if (more)
        flush();
}

std::size_t SpooledUploader::pendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}
