// The work of decoding pictures, off the main thread: a few worker threads
// take jobs in the order they came, and the number of jobs and the bytes
// that may wait for them are bounded, so that a page which asks for a
// thousand pictures at once meets a refusal rather than a thousand
// decoders or unbounded memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "shell/bridge/image_group.hpp"

namespace shell::detail {

class PictureQueue {
public:
    // Runs on a worker thread; the token is set when the queue goes.
    using Job = std::function<void(std::stop_token)>;

    explicit PictureQueue(DecodeLimits limits) : limits_(limits) {}
    // Jobs still waiting are dropped unrun (their answers reject the calls);
    // running ones are asked to stop, and waited for.
    ~PictureQueue();
    PictureQueue(const PictureQueue&) = delete;
    PictureQueue& operator=(const PictureQueue&) = delete;

    // Takes the job, which holds `bytes` while it waits; false, without
    // taking it, when it could neither start nor wait within the limits.
    bool submit(Job job, std::size_t bytes);

private:
    struct Waiting {
        Job job;
        std::size_t bytes;
    };
    void work(std::stop_token stop);

    const DecodeLimits limits_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Waiting> waiting_;
    std::size_t waiting_bytes_ = 0;
    std::size_t idle_ = 0;
    std::vector<std::jthread> workers_;  // last: they go first
};

}  // namespace shell::detail
