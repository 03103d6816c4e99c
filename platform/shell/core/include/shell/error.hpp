// The shell's error value. Shell operations report failures as values of
// this type; the message is English and meant for logs and developers.
#pragma once

#include <string>

#include "result/result.hpp"

namespace shell {

struct Error {
    std::string message;
};

template <class T>
using Result = result::Result<T, Error>;

using Status = result::Status<Error>;

inline result::Err<Error> fail(std::string message) {
    return result::err(Error{std::move(message)});
}

}  // namespace shell
