#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "result/result.hpp"
#include "toml/parse_error.hpp"
#include "toml/table.hpp"

namespace toml {

namespace detail {
struct DocState;
}

// A TOML 1.0 document that remembers every byte of its source, so that an
// untouched document prints back exactly as it was read and an edited one
// changes only where it was edited.
class Document {
public:
    Document();  // empty: no keys
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    // Validates the whole text against TOML 1.0. A leading UTF-8 byte-order
    // mark is skipped and not printed again.
    static result::Result<Document, ParseError> parse(std::string_view text);

    Table& root();
    const Table& root() const;

    // Untouched parts keep their bytes (line ends included); lines the
    // editor writes end in "\n".
    std::string print() const;

private:
    explicit Document(std::unique_ptr<detail::DocState> state);

    std::unique_ptr<detail::DocState> state_;
};

}  // namespace toml
