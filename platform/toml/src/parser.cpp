// A single pass over the text. Every construct records the exact text it
// was read from (see node.hpp), and the checks of the standard run as the
// tables are built: a table is defined once, dotted keys only extend tables
// of their own body or tables no header has defined yet, inline tables are
// closed.
#include "parser.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "node.hpp"
#include "render.hpp"
#include "scalar.hpp"
#include "text/utf8.hpp"

namespace toml::detail {
namespace {

using Keys = std::vector<std::string>;

// Tab is the only control character allowed in comments and strings, and delete (0x7F) counts as a
// control character.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }
bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}
// A value token also takes '.', ':' and '+', so floats, signed exponents, dates and times are each
// read as one run and classified afterwards.
bool is_token_char(char c) { return is_bare_key_char(c) || c == '.' || c == ':' || c == '+'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string quoted(const Keys& keys) {
    std::vector<std::string_view> views(keys.begin(), keys.end());
    return "`" + key_path_text(views) + "`";
}

// Counts parent links up to the root, so the root has depth 0. keyval_line uses it to charge a
// pair for the nesting of the section it sits in.
int depth_of(const Node* n) {
    int d = 0;
    for (; n->parent; n = n->parent) ++d;
    return d;
}

// A recursive-descent reader with one cursor into the text. Each reading method answers false once
// an error is recorded, and its caller returns at once, so the error kept is the first one found.
class Parser {
public:
    // Lines before the first header belong to the root table.
    Parser(std::string_view text, DocState& doc) : s_(text), doc_(doc), owner_(&doc.root) {}

    // Checks the encoding of the whole text first, so the readers below only ever see valid UTF-8.
    // After that, each line is a comment or blank line, a header, or a key-value pair. Comment and
    // blank lines do not move trivia, so they become the prefix of the next item or, at the end of
    // the text, the trailer of the last table opened.
    std::optional<ParseError> run() {
        if (const auto bad = text::invalid_utf8_at(s_); bad != std::string_view::npos) {
            fail(bad, "invalid UTF-8");
            return error_;
        }
        std::size_t trivia = 0;  // where the text not yet given to any item starts
        for (;;) {
            skip_blanks();
            if (eof()) {
                owner_->trailer = std::string(s_.substr(trivia));
                return std::nullopt;
            }
            const char c = peek();
            bool ok = true;
            // A lone carriage return also comes here and fails in newline.
            if (c == '#' || c == '\n' || c == '\r') {
                ok = line_end();
            } else if (c == '[') {
                ok = header_line(trivia);
                // A header or pair takes everything up to and including its own line end, so the
                // next item's prefix starts right after it.
                trivia = pos_;
            } else {
                ok = keyval_line(trivia);
                trivia = pos_;
            }
            if (!ok) return error_;
        }
    }

private:
    // ---- cursor ----
    bool eof() const { return pos_ >= s_.size(); }
    char peek(std::size_t k = 0) const { return pos_ + k < s_.size() ? s_[pos_ + k] : '\0'; }
    std::string slice(std::size_t from, std::size_t to) const { return std::string(s_.substr(from, to - from)); }

    bool fail(std::size_t at, std::string message) {
        if (error_) return false;
        const std::string_view before = s_.substr(0, at);
        const std::size_t line_start = before.rfind('\n');
        const std::string_view line =
            line_start == std::string_view::npos ? before : before.substr(line_start + 1);
        error_ = ParseError{static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1,
                            text::count_scalars(line) + 1, std::move(message)};
        return false;
    }

    void skip_blanks() {
        while (!eof() && (peek() == ' ' || peek() == '\t')) ++pos_;
    }

    // Accepts only LF or CRLF; a lone CR, or any other character, is an error at the cursor.
    bool newline() {
        if (peek() == '\n') {
            ++pos_;
            return true;
        }
        if (peek() == '\r' && peek(1) == '\n') {
            pos_ += 2;
            return true;
        }
        if (peek() == '\r') return fail(pos_, "carriage return without line feed");
        return fail(pos_, "unexpected character, the line must end here");
    }

    // From "#" up to the line end, which stays unread.
    bool comment() {
        ++pos_;
        while (!eof()) {
            const char c = peek();
            // A lone carriage return is not a line end here, so the control check below rejects
            // it.
            if (c == '\n' || (c == '\r' && peek(1) == '\n')) break;
            if (is_control(static_cast<unsigned char>(c))) return fail(pos_, "control character in a comment");
            ++pos_;
        }
        return true;
    }

    // Blanks, perhaps a comment, then a line end or the end of the text.
    bool line_end() {
        skip_blanks();
        if (peek() == '#' && !comment()) return false;
        // The end of the text counts as a line end, so the last line needs none.
        return eof() || newline();
    }

    // Inside arrays: blanks, comments and line ends in any number.
    bool array_space() {
        for (;;) {
            skip_blanks();
            if (peek() == '#') {
                if (!comment()) return false;
            } else if (peek() == '\n' || peek() == '\r') {
                if (!newline()) return false;
            } else {
                return true;
            }
        }
    }

    // ---- keys ----
    bool simple_key(std::string& out) {
        const char c = peek();
        if (c == '"') return basic_string(out);
        if (c == '\'') return literal_string(out);
        const std::size_t start = pos_;
        while (!eof() && is_bare_key_char(peek())) ++pos_;
        if (pos_ == start) return fail(pos_, "key expected");
        out.assign(s_.substr(start, pos_ - start));
        return true;
    }

    // Appends one entry for each dotted part, and blanks may stand around each dot. The blanks
    // after the last part are consumed too, so the caller finds '=' or ']' right at the cursor.
    bool key(Keys& keys) {
        for (;;) {
            keys.emplace_back();
            if (!simple_key(keys.back())) return false;
            skip_blanks();
            if (peek() != '.') return true;
            ++pos_;
            skip_blanks();
        }
    }

    // ---- lines ----
    bool keyval_line(std::size_t trivia) {
        const std::size_t start = pos_;
        Keys keys;
        if (!key(keys)) return false;
        if (peek() != '=') return fail(pos_, "`=` expected after the key");
        ++pos_;
        skip_blanks();
        const std::size_t value_start = pos_;
        auto leaf = std::make_unique<Node>(Kind::String);
        if (!value(*leaf, depth_of(owner_) + static_cast<int>(keys.size()))) return false;
        const std::size_t value_end = pos_;
        if (!line_end()) return false;
        leaf->prefix = slice(trivia, start);
        leaf->lead = slice(start, value_start);
        leaf->suffix = slice(value_end, pos_);
        // Inline tables keep no raw text, because the printer rebuilds them from their own pairs.
        if (leaf->is_leaf() && leaf->form != TableForm::Inline) leaf->raw = slice(value_start, value_end);
        return place(owner_, keys, start, std::move(leaf));
    }

    // Only "[[" with no blank between the brackets opens an array-of-tables header, and its
    // closing "]]" must also be adjacent. Blanks are allowed inside the brackets, around the key.
    bool header_line(std::size_t trivia) {
        const std::size_t start = pos_;
        const bool array = peek(1) == '[';
        pos_ += array ? 2 : 1;
        skip_blanks();
        const std::size_t key_at = pos_;
        Keys keys;
        if (!key(keys)) return false;
        if (peek() != ']') return fail(pos_, "`]` expected");
        ++pos_;
        if (array) {
            if (peek() != ']') return fail(pos_, "`]]` expected");
            ++pos_;
        }
        const std::size_t text_end = pos_;
        if (!line_end()) return false;
        // The table is looked up or created only once the whole line is valid, and errors about it
        // point at the key.
        Node* table = array ? open_array_element(keys, key_at) : open_table(keys, key_at);
        if (!table) return false;
        table->header = Header{slice(trivia, start), slice(start, text_end), slice(text_end, pos_)};
        // The printer writes sections in this order, so appending here keeps them in text order.
        doc_.sections.push_back(table);
        owner_ = table;
        return true;
    }

    // ---- tables ----

    // Puts a key-value pair read in the body of `owner` under its (dotted) key.
    bool place(Node* owner, const Keys& keys, std::size_t key_at, std::unique_ptr<Node> leaf) {
        Node* table = owner;
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            Node* next = table->child(keys[i]);
            if (!next) {
                auto dotted = std::make_unique<Node>(Kind::Table);
                dotted->form = TableForm::Dotted;
                dotted->owner = owner;
                dotted->key = keys[i];
                next = table->add(std::move(dotted));
            } else if (next->is_section() && next->implicit) {
                // Only implied by a deeper header so far: these dotted keys
                // define it, here in this body.
                next->form = TableForm::Dotted;
                next->owner = owner;
                next->implicit = false;
                // Removed from the section list, so the printer no longer gives it a header of its
                // own; its pairs now print in the owner's body.
                std::erase(doc_.sections, next);
            } else if (next->kind != Kind::Table || next->form != TableForm::Dotted || next->owner != owner) {
                const Keys head(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return fail(key_at, quoted(head) + " is already defined otherwise and cannot be extended "
                                                   "with dotted keys");
            }
            table = next;
        }
        // Two pairs with the same full key fail here, and so does a pair whose key already names a
        // table: "a.b = 1" followed by "a = 2" is reported on the second line.
        if (table->child(keys.back())) return fail(key_at, "key " + quoted(keys) + " is defined more than once");
        leaf->key = keys.back();
        leaf->owner = owner;
        // The pair is owned by the deepest table but listed in the owner's body in reading order,
        // which is the order the printer writes pairs in.
        owner->body.push_back(table->add(std::move(leaf)));
        return true;
    }

    // The table that a header's keys but the last lead to.
    Node* header_parent(const Keys& keys, std::size_t key_at, int& depth) {
        Node* table = &doc_.root;
        depth = 0;
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            Node* next = table->child(keys[i]);
            if (!next) {
                auto implied = std::make_unique<Node>(Kind::Table);
                implied->implicit = true;
                implied->key = keys[i];
                next = table->add(std::move(implied));
                // An implied table joins the section list now, ahead of the header that implies
                // it.
                doc_.sections.push_back(next);
                depth += 1;
            } else if (next->kind == Kind::ArrayOfTables) {
                // open_array_element adds an element whenever it creates an array, so an array of
                // tables made there has a last element.
                next = next->element(next->children.size() - 1);
                depth += 2;
            } else if (next->kind == Kind::Table && next->form != TableForm::Inline) {
                depth += 1;
            } else {
                const char* why = next->kind == Kind::Table ? " is an inline table and cannot be extended"
                                                            : " is not a table";
                const Keys head(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                fail(key_at, quoted(head) + why);
                return nullptr;
            }
            if (depth > kMaxDepth) {
                fail(key_at, "nested too deeply");
                return nullptr;
            }
            table = next;
        }
        return table;
    }

    // A header may define a table only once. A table that was only implied so far is defined by
    // its own header and moves in the section list. For "[a.b]" followed by "[a]", the list goes
    // from a, a.b to a.b, and then to a.b, a once header_line appends it, which matches the text.
    Node* open_table(const Keys& keys, std::size_t key_at) {
        int depth = 0;
        Node* parent = header_parent(keys, key_at, depth);
        if (!parent) return nullptr;
        if (depth + 1 > kMaxDepth) {
            fail(key_at, "nested too deeply");
            return nullptr;
        }
        Node* existing = parent->child(keys.back());
        if (!existing) {
            auto table = std::make_unique<Node>(Kind::Table);
            table->key = keys.back();
            return parent->add(std::move(table));
        }
        if (existing->is_section() && existing->implicit) {
            // Defined only now: it prints where its header stands.
            existing->implicit = false;
            std::erase(doc_.sections, existing);
            return existing;
        }
        fail(key_at, "table " + quoted(keys) + " is already defined");
        return nullptr;
    }

    // Each [[...]] header appends a new element table to the array, and the array is created on
    // first use. An existing key of any other kind fails.
    Node* open_array_element(const Keys& keys, std::size_t key_at) {
        int depth = 0;
        Node* parent = header_parent(keys, key_at, depth);
        if (!parent) return nullptr;
        if (depth + 2 > kMaxDepth) {
            fail(key_at, "nested too deeply");
            return nullptr;
        }
        Node* array = parent->child(keys.back());
        if (!array) {
            auto made = std::make_unique<Node>(Kind::ArrayOfTables);
            made->key = keys.back();
            array = parent->add(std::move(made));
        } else if (array->kind != Kind::ArrayOfTables) {
            fail(key_at, quoted(keys) + " is already defined and not an array of tables");
            return nullptr;
        }
        return array->add(std::make_unique<Node>(Kind::Table));
    }

    // ---- values ----
    bool value(Node& out, int depth) {
        if (depth > kMaxDepth) return fail(pos_, "nested too deeply");
        const char c = peek();
        out.kind = Kind::String;
        if (c == '"') {
            return peek(1) == '"' && peek(2) == '"' ? multiline_basic_string(out.text) : basic_string(out.text);
        }
        if (c == '\'') {
            return peek(1) == '\'' && peek(2) == '\'' ? multiline_literal_string(out.text) : literal_string(out.text);
        }
        if (c == '[') return array(out, depth);
        if (c == '{') return inline_table(out, depth);
        // Only the prefix is matched: in "truex" the word true is taken, and the line then fails
        // at the x.
        if (s_.substr(pos_, 4) == "true" || s_.substr(pos_, 5) == "false") {
            out.kind = Kind::Boolean;
            out.boolean = c == 't';
            pos_ += out.boolean ? 4 : 5;
            return true;
        }
        return number_or_datetime(out);
    }

    bool number_or_datetime(Node& out) {
        const std::size_t start = pos_;
        while (!eof() && is_token_char(peek())) ++pos_;
        if (pos_ == start) return fail(pos_, "value expected");
        std::string_view token = s_.substr(start, pos_ - start);
        std::optional<std::string> error;
        if (looks_like_datetime(token)) {
            // A date, a blank, and a time of day form one date-time.
            if (token.size() == 10 && peek() == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':') {
                ++pos_;
                while (!eof() && is_token_char(peek())) ++pos_;
                token = s_.substr(start, pos_ - start);
            }
            error = read_datetime(token, out);
        } else {
            error = read_number(token, out);
        }
        // Errors from the number and date readers are reported at the start of the token.
        return error ? fail(start, *error) : true;
    }

    // Blanks, comments and line ends may appear anywhere between the brackets. A comma after the
    // last element is accepted, because the loop then meets ']'.
    bool array(Node& out, int depth) {
        out.kind = Kind::Array;
        ++pos_;
        for (;;) {
            if (!array_space()) return false;
            if (peek() == ']') break;
            auto element = std::make_unique<Node>(Kind::String);
            if (!value(*element, depth + 1)) return false;
            out.add(std::move(element));
            if (!array_space()) return false;
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() != ']') return fail(pos_, "`,` or `]` expected");
            break;
        }
        ++pos_;
        return true;
    }

    // Pairs stay on one line: only blanks are skipped, so a line end, or a comma right before '}',
    // fails. blanks marks the start of the spaces after '{' or ',', and they become the next
    // pair's prefix. The spaces before ',' or '}' become the pair's suffix, and the printer joins
    // the pairs back with commas.
    bool inline_table(Node& out, int depth) {
        out.kind = Kind::Table;
        out.form = TableForm::Inline;
        ++pos_;
        std::size_t blanks = pos_;
        skip_blanks();
        if (peek() == '}') {
            // An empty table keeps the blanks between its braces, so "{ }" prints as written.
            out.trailer = slice(blanks, pos_);
            ++pos_;
            return true;
        }
        for (;;) {
            const std::size_t start = pos_;
            Keys keys;
            if (!key(keys)) return false;
            if (peek() != '=') return fail(pos_, "`=` expected after the key");
            ++pos_;
            skip_blanks();
            const std::size_t value_start = pos_;
            auto leaf = std::make_unique<Node>(Kind::String);
            if (!value(*leaf, depth + static_cast<int>(keys.size()))) return false;
            const std::size_t value_end = pos_;
            skip_blanks();
            leaf->prefix = slice(blanks, start);
            leaf->lead = slice(start, value_start);
            leaf->suffix = slice(value_end, pos_);
            if (leaf->form != TableForm::Inline) leaf->raw = slice(value_start, value_end);
            // The inline table is the owner here, so dotted keys inside it create dotted tables of
            // its own, and duplicate keys fail just as they do in a section.
            if (!place(&out, keys, start, std::move(leaf))) return false;
            if (peek() == '}') break;
            if (peek() != ',') return fail(pos_, "`,` or `}` expected (an inline table stays on one line)");
            ++pos_;
            blanks = pos_;
            skip_blanks();
        }
        ++pos_;
        return true;
    }

    // ---- strings ----
    bool unterminated(std::size_t start) { return fail(start, "string without a closing quote"); }

    bool escape(std::string& out) {
        const std::size_t at = pos_;
        const char c = peek(1);
        pos_ += 2;
        switch (c) {
            case 'b': out += '\b'; return true;
            case 't': out += '\t'; return true;
            case 'n': out += '\n'; return true;
            case 'f': out += '\f'; return true;
            case 'r': out += '\r'; return true;
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case 'u':
            case 'U': {
                const std::size_t digits = c == 'u' ? 4 : 8;
                char32_t cp = 0;
                for (std::size_t k = 0; k < digits; ++k) {
                    const int h = hex_value(peek());
                    if (h < 0) return fail(at, "incomplete Unicode escape");
                    cp = cp * 16 + static_cast<char32_t>(h);
                    ++pos_;
                }
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    return fail(at, "Unicode escape of no valid character");
                text::append_utf8(out, cp);
                return true;
            }
            default: return fail(at, "invalid escape in a string");
        }
    }

    // start is the opening quote, where an unterminated string is reported; a line end before the
    // closing quote also counts as unterminated. Tabs pass, and other control characters fail.
    bool basic_string(std::string& out) {
        const std::size_t start = pos_++;
        for (;;) {
            if (eof()) return unterminated(start);
            const char c = peek();
            if (c == '"') break;
            if (c == '\\') {
                if (!escape(out)) return false;
                continue;
            }
            if (c == '\n' || c == '\r') return unterminated(start);
            if (is_control(static_cast<unsigned char>(c))) return fail(pos_, "control character in a string");
            out += c;
            ++pos_;
        }
        ++pos_;
        return true;
    }

    // A literal string has no escapes, so a backslash is kept as text.
    bool literal_string(std::string& out) {
        const std::size_t start = pos_++;
        for (;;) {
            if (eof()) return unterminated(start);
            const char c = peek();
            if (c == '\'') break;
            if (c == '\n' || c == '\r') return unterminated(start);
            if (is_control(static_cast<unsigned char>(c))) return fail(pos_, "control character in a string");
            out += c;
            ++pos_;
        }
        ++pos_;
        return true;
    }

    // After the opening quotes of a multi-line string: a line end right there
    // is not part of the text.
    void skip_first_newline() {
        if (peek() == '\n') {
            ++pos_;
        } else if (peek() == '\r' && peek(1) == '\n') {
            pos_ += 2;
        }
    }

    // A run of `quote` at the cursor: up to two belong to the text, three
    // close it, and the closing quotes may follow up to two more.
    // Answers 1 when the string ended, 0 when it goes on, -1 on error.
    int quote_run(char quote, std::string& out) {
        std::size_t n = 0;
        while (peek(n) == quote) ++n;
        if (n < 3) {
            out.append(n, quote);
            pos_ += n;
            return 0;
        }
        if (n > 5) {
            fail(pos_, "too many quotes at the end of the string");
            return -1;
        }
        // With four quotes, one stays in the text and three close the string; six or more fail.
        out.append(n - 3, quote);
        pos_ += n;
        return 1;
    }

    // A line end inside a multi-line string; a lone carriage return is none.
    // The value holds "\n" for either form, as is usual on this platform; the
    // text as written is kept for printing.
    bool multiline_newline(std::string& out) {
        if (peek() == '\r' && peek(1) != '\n') return fail(pos_, "carriage return without line feed");
        pos_ += peek() == '\r' ? 2 : 1;
        out += '\n';
        return true;
    }

    // "\" at the end of a line: the line end and all blanks and line ends
    // after it are dropped. Answers false when the backslash is not one.
    bool line_ending_backslash() {
        std::size_t k = pos_ + 1;
        while (k < s_.size() && (s_[k] == ' ' || s_[k] == '\t')) ++k;
        if (k >= s_.size() || (s_[k] != '\n' && !(s_[k] == '\r' && k + 1 < s_.size() && s_[k + 1] == '\n')))
            return false;
        pos_ = k;
        while (!eof()) {
            const char c = peek();
            // Bare line feeds and CRLF pairs are swallowed. A lone carriage return stops the skip
            // and then fails in multiline_newline.
            if (c == ' ' || c == '\t' || c == '\n') {
                ++pos_;
            } else if (c == '\r' && peek(1) == '\n') {
                pos_ += 2;
            } else {
                break;
            }
        }
        return true;
    }

    // The opening is exactly three quotes. Any run of quotes met later goes through quote_run, so
    // the text may end in up to two quotes before the closing three.
    bool multiline_basic_string(std::string& out) {
        const std::size_t start = pos_;
        pos_ += 3;
        skip_first_newline();
        for (;;) {
            if (eof()) return unterminated(start);
            const char c = peek();
            if (c == '"') {
                const int r = quote_run('"', out);
                if (r != 0) return r > 0;
            } else if (c == '\\') {
                // A line-ending backslash is tried first; only when the backslash is not one is it
                // read as an escape.
                if (!line_ending_backslash() && !escape(out)) return false;
            } else if (c == '\n' || c == '\r') {
                if (!multiline_newline(out)) return false;
            } else if (is_control(static_cast<unsigned char>(c))) {
                return fail(pos_, "control character in a string");
            } else {
                out += c;
                ++pos_;
            }
        }
    }

    // Works like the basic form, but without escapes or line-ending backslashes.
    bool multiline_literal_string(std::string& out) {
        const std::size_t start = pos_;
        pos_ += 3;
        skip_first_newline();
        for (;;) {
            if (eof()) return unterminated(start);
            const char c = peek();
            if (c == '\'') {
                const int r = quote_run('\'', out);
                if (r != 0) return r > 0;
            } else if (c == '\n' || c == '\r') {
                if (!multiline_newline(out)) return false;
            } else if (is_control(static_cast<unsigned char>(c))) {
                return fail(pos_, "control character in a string");
            } else {
                out += c;
                ++pos_;
            }
        }
    }

    // A view of the caller's text, which must outlive the parser; nodes keep string copies of the
    // slices they need.
    std::string_view s_;
    std::size_t pos_ = 0;
    DocState& doc_;
    Node* owner_;  // the table whose body the current lines belong to
    // Set once by fail; later failures leave it unchanged.
    std::optional<ParseError> error_;
};

}  // namespace

// Uses a fresh parser for each call. doc is filled as the text is read, so after an error it holds
// whatever was read before that error.
std::optional<ParseError> parse_into(std::string_view text, DocState& doc) {
    return Parser(text, doc).run();
}

}  // namespace toml::detail
