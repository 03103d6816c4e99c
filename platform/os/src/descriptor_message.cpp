/*
 * Sends one message with descriptors attached as SCM_RIGHTS control data, and receives one, taking
 * each descriptor that came into a UniqueFd. control_room sizes the control buffer for both sides,
 * and both calls retry only on EINTR.
 */
#include "os/descriptor_message.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace os {
namespace {

// Room for the control message of this many descriptors.
std::vector<std::uint8_t> control_room(std::size_t descriptors) {
    // Room for at least one descriptor, so the buffer is never empty; CMSG_SPACE adds the
    // alignment padding the header needs.
    return std::vector<std::uint8_t>(CMSG_SPACE(sizeof(int) * std::max<std::size_t>(descriptors, 1)));
}

}  // namespace

result::Status<int> send_message(int socket, std::span<const std::uint8_t> bytes, std::span<const int> descriptors) {
    iovec data{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    std::vector<std::uint8_t> control;
    if (!descriptors.empty()) {
        control = control_room(descriptors.size());
        message.msg_control = control.data();
        message.msg_controllen = CMSG_LEN(sizeof(int) * descriptors.size());
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
    }
    // Any failure but EINTR, EAGAIN included, goes back as its errno.
    for (;;) {
        if (::sendmsg(socket, &message, MSG_NOSIGNAL) >= 0) return result::ok_unit;
        if (errno != EINTR) return result::err(errno);
    }
}

result::Result<ReceivedMessage, int> receive_message(int socket, std::span<std::uint8_t> room,
                                                     std::size_t max_descriptors, int flags) {
    iovec data{room.data(), room.size()};
    std::vector<std::uint8_t> control = control_room(max_descriptors);
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    ssize_t n = 0;
    do {
        // MSG_CMSG_CLOEXEC marks the descriptors close-on-exec as they arrive, so a program
        // spawned meanwhile by another thread cannot inherit them.
        n = ::recvmsg(socket, &message, flags | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return result::err(errno);
    ReceivedMessage received;
    received.size = static_cast<std::size_t>(n);
    received.cut = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        // The count comes from the header's length less its own overhead: with two descriptors,
        // cmsg_len is CMSG_LEN(2 * sizeof(int)), which gives 2.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            // Copied rather than read through a cast, since CMSG_DATA need not be aligned for an
            // int.
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
            received.descriptors.emplace_back(fd);
        }
    }
    return received;
}

}  // namespace os
