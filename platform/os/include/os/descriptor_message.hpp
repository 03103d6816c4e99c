// One message on a local socket together with descriptors (SCM_RIGHTS):
// how one process hands another the ends of a stream it made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "os/unique_fd.hpp"
#include "result/result.hpp"

namespace os {

// Sends `bytes` (not empty) and copies of `descriptors` in one message,
// without raising SIGPIPE when the other side has gone (that is EPIPE).
result::Status<int> send_message(int socket, std::span<const std::uint8_t> bytes, std::span<const int> descriptors);

struct ReceivedMessage {
    std::size_t size = 0;  // 0: the other side has gone
    bool cut = false;      // longer than the room given, or with more descriptors than wanted
    std::vector<UniqueFd> descriptors;
};

// Receives one message into `room`, waiting for it unless `flags` has
// MSG_DONTWAIT (then EAGAIN while there is none). The descriptors come
// close-on-exec.
result::Result<ReceivedMessage, int> receive_message(int socket, std::span<std::uint8_t> room,
                                                     std::size_t max_descriptors, int flags = 0);

}  // namespace os
