/*
 * Document only owns a DocState. parse strips a byte-order mark and fills a fresh state through
 * the parser, print hands the state to the printer, and root returns the table handle held by the
 * state's root node.
 */
#include "toml/document.hpp"

#include "node.hpp"
#include "parser.hpp"
#include "printer.hpp"

namespace toml {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}

Document::Document() : state_(std::make_unique<detail::DocState>()) {}
Document::Document(std::unique_ptr<detail::DocState> state) : state_(std::move(state)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

result::Result<Document, ParseError> Document::parse(std::string_view text) {
    // The mark is removed before source_size is taken, so the size counts only bytes that are
    // printed again.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    auto state = std::make_unique<detail::DocState>();
    state->source_size = text.size();
    // On error the partly filled state is dropped and only the ParseError is returned.
    if (auto error = detail::parse_into(text, *state)) return result::err(std::move(*error));
    return Document(std::move(state));
}

Table& Document::root() { return state_->root.table; }
const Table& Document::root() const { return state_->root.table; }

std::string Document::print() const { return detail::print_document(*state_); }

}  // namespace toml
