/*
 * Appends the first limit bytes of a stream, given read by read, to a string the caller owns, and
 * can first skip white space at the stream's start so that it does not count. Call take() for each
 * read and finish() once after the last. While blanks are being skipped, an invalid UTF-8 sequence
 * that ends a read is held back until more bytes or finish() decide what it is.
 */
#include "os/kept_start.hpp"

#include <algorithm>

#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace os {

KeptStart::KeptStart(std::string& target, std::size_t limit, bool skip_leading_white_space)
    : target_(&target), limit_(limit), leading_(skip_leading_white_space) {}

void KeptStart::take(std::string_view bytes) {
    if (!leading_) {
        keep(bytes);
        return;
    }
    std::string joined;
    if (!undecided_.empty()) {
        joined = std::move(undecided_) + std::string(bytes);
        undecided_.clear();
        bytes = joined;
    }
    for (std::size_t at = 0; at < bytes.size();) {
        const auto sequence = text::next_utf8_sequence(bytes, at);
        if (sequence.valid && text::is_white_space(sequence.scalar)) {
            at += sequence.length;
        } else if (!sequence.valid && at + sequence.length == bytes.size()) {
            // Perhaps the first bytes of a blank; the next read tells.
            undecided_ = bytes.substr(at);
            return;
        } else {
            leading_ = false;
            keep(bytes.substr(at));
            return;
        }
    }
}

void KeptStart::finish() {
    leading_ = false;
    std::string rest = std::move(undecided_);
    undecided_.clear();
    keep(rest);
}

void KeptStart::keep(std::string_view bytes) {
    // room is zero once the target holds limit bytes or more, so the subtraction cannot wrap and
    // later bytes are dropped.
    const std::size_t room = limit_ - std::min(limit_, target_->size());
    target_->append(bytes.substr(0, std::min(room, bytes.size())));
}

}  // namespace os
