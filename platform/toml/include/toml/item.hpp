#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace toml {

namespace detail {
struct Node;
}

class Table;

// What an item holds. Date-times keep the four TOML forms apart.
enum class Kind {
    String,
    Integer,
    Float,
    Boolean,
    OffsetDateTime,
    LocalDateTime,
    LocalDate,
    LocalTime,
    Array,
    Table,          // standard, implicit, dotted or inline table
    ArrayOfTables,  // made by [[header]] lines
};

// One value of a document: a plain value, an array, a table or an array of
// tables. Items made by the factories below are free until they are inserted
// into a table; items reached through a Table belong to their document and
// must not be moved from.
class Item {
public:
    Item(Item&&) noexcept;
    Item& operator=(Item&&) noexcept;
    ~Item();

    // A basic string in the default form "…"; bytes that are not valid UTF-8
    // become U+FFFD so that the printed document stays valid.
    static Item string(std::string_view text);
    // A new, empty standard table (not implicit).
    static Item table();

    Kind kind() const;

    // Standard table (also one that exists only through nested headers or
    // dotted keys) or inline table; not an array of tables, not a value.
    bool is_table_like() const;
    Table* as_table();                // nullptr unless table-like
    const Table* as_table() const;

    // Read access for plain values; each is meaningful for its kind only.
    std::string_view text() const;    // String: the decoded text; date-times: RFC 3339 form
    std::int64_t integer() const;
    double floating() const;
    bool boolean() const;

    // Array and ArrayOfTables: the elements (tables for ArrayOfTables).
    std::size_t size() const;
    const Item& element(std::size_t index) const;

private:
    friend struct detail::Node;
    friend class Table;
    friend class Document;
    explicit Item(std::unique_ptr<detail::Node> node);

    std::unique_ptr<detail::Node> node_;
};

}  // namespace toml
