// The kept start of one output stream of a child: at most a bound of its
// bytes, and on request only from its first character that is not
// White_Space, so that a program which begins with blank lines still has
// its text kept however long the blanks are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace os {

class KeptStart {
public:
    // Keeps into `target`, which must outlive this.
    KeptStart(std::string& target, std::size_t limit, bool skip_leading_white_space);

    // The next bytes of the stream, as they were read. A UTF-8 sequence cut
    // between two reads is judged once it is whole.
    void take(std::string_view bytes);
    // The stream has ended: a cut sequence left at its start counts as text.
    void finish();

private:
    void keep(std::string_view bytes);

    std::string* target_;
    std::size_t limit_;
    bool leading_;            // still dropping White_Space
    std::string undecided_;   // a cut sequence after the dropped blanks, at most 3 bytes
};

}  // namespace os
