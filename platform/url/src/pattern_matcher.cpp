/*
 * Decides whether a component text is wholly matched by a part list, without backtracking. It
 * keeps the set of offsets where a match of the parts read so far can end, starting with offset 0
 * alone, and passes that set through each part in order. Each part becomes steps that map start
 * offsets to reachable end offsets: literal text, prefix, group and suffix. Modifiers become a
 * union with the input set or a closure over repeated steps.
 */
#include "pattern_matcher.hpp"

#include <string>

namespace url::detail {

namespace {

// The set of positions in the text at which a match can stand; element i
// is nonzero when position i is in the set.
using Positions = std::vector<char>;

// Borrows the text and the options, so it must not outlive either; matches builds a fresh one for
// each call.
class Matcher {
public:
    Matcher(std::string_view text, const PatternOptions& options) : text_(text), options_(options) {}

    // A group with a prefix or suffix repeats as one framed unit. For repeating modifiers the
    // frames join as prefix and group, then any number of (suffix, prefix, group), then one
    // closing suffix. With prefix "/", no suffix and delimiter '/', the text "/a/b" from start 0
    // reaches ends 2 and 4.
    Positions after_part(const Part& part, const Positions& starts) const {
        if (part.type == PartType::fixed_text) {
            return repeat(part.modifier, starts, [&](const Positions& s) { return literal(part.value, s); });
        }
        const auto group = [&](const Positions& s) {
            return part.type == PartType::segment_wildcard ? segment(s) : anything(s);
        };
        if (part.prefix.empty() && part.suffix.empty()) return repeat(part.modifier, starts, group);

        const auto framed = [&](const Positions& s) { return literal(part.suffix, group(literal(part.prefix, s))); };
        if (part.modifier == Modifier::none || part.modifier == Modifier::optional) {
            return repeat(part.modifier, starts, framed);
        }
        // prefix group (suffix prefix group)* suffix, all of it optional
        // for zero-or-more.
        const auto once_or_more = [&](const Positions& s) {
            const Positions first = group(literal(part.prefix, s));
            const Positions more = star(first, [&](const Positions& r) {
                return group(literal(part.prefix, literal(part.suffix, r)));
            });
            return literal(part.suffix, more);
        };
        return repeat(part.modifier == Modifier::zero_or_more ? Modifier::optional : Modifier::none, starts,
                      once_or_more);
    }

private:
    std::size_t size() const { return text_.size(); }

    // Each start p where value appears yields the end p plus its length. An empty value returns
    // the start set unchanged, which lets absent prefixes and suffixes pass straight through.
    Positions literal(std::string_view value, const Positions& starts) const {
        Positions ends(size() + 1, 0);
        for (std::size_t p = 0; p + value.size() <= size(); ++p) {
            if (starts[p] && text_.substr(p, value.size()) == value) ends[p + value.size()] = 1;
        }
        return ends;
    }

    // One or more code points other than the delimiter ("[^/]+?" and the
    // like; with no delimiter "[^]+?", any code point).
    Positions segment(const Positions& starts) const {
        Positions ends(size() + 1, 0);
        bool reach = false;
        for (std::size_t q = 1; q <= size(); ++q) {
            const char c = text_[q - 1];
            // reach holds while some start lies at or before q-1 and no delimiter occurs from
            // there up to q-1. ends[0] stays 0, so at least one byte is consumed. With '/' on
            // "a/b" from start 0 only end 1 is set.
            reach = (reach || starts[q - 1]) && (options_.delimiter == '\0' || c != options_.delimiter);
            ends[q] = reach;
        }
        return ends;
    }

    // ".*": any run of code points other than line terminators. Component
    // texts are percent-encoded ASCII, so only LF and CR can occur.
    Positions anything(const Positions& starts) const {
        Positions ends(size() + 1, 0);
        bool reach = false;
        for (std::size_t q = 0; q <= size(); ++q) {
            const bool through = q > 0 && text_[q - 1] != '\n' && text_[q - 1] != '\r';
            // An end at q comes from starting there (zero bytes) or from extending the end at q-1
            // across a byte other than LF or CR. A start at 0 on "ab\ncd" reaches 0, 1 and 2 only.
            reach = starts[q] || (reach && through);
            ends[q] = reach;
        }
        return ends;
    }

    // Computes every offset reachable by zero or more steps. Only offsets new in a round feed the
    // next step, and the loop stops when a round adds none; reached only grows within n+1 slots,
    // so it always ends.
    template <class Step>
    static Positions star(const Positions& starts, const Step& step) {
        Positions reached = starts;
        Positions frontier = starts;
        for (;;) {
            const Positions next = step(frontier);
            bool grew = false;
            for (std::size_t i = 0; i < next.size(); ++i) {
                frontier[i] = next[i] && !reached[i];
                if (frontier[i]) {
                    reached[i] = 1;
                    grew = true;
                }
            }
            if (!grew) return reached;
        }
    }

    // optional adds the starts themselves (zero repetitions), zero_or_more takes the closure, and
    // one_or_more takes the closure after one required step. The last return treats a value
    // outside the enumerators as no modifier.
    template <class Step>
    static Positions repeat(Modifier modifier, const Positions& starts, const Step& step) {
        switch (modifier) {
            case Modifier::none: return step(starts);
            case Modifier::optional: {
                Positions ends = step(starts);
                for (std::size_t i = 0; i < ends.size(); ++i) ends[i] = ends[i] || starts[i];
                return ends;
            }
            case Modifier::zero_or_more: return star(starts, step);
            case Modifier::one_or_more: return star(step(starts), step);
        }
        return step(starts);
    }

    std::string_view text_;
    const PatternOptions& options_;
};

}  // namespace

bool matches(const CompiledComponent& component, std::string_view text) {
    const Matcher matcher(text, component.options);
    Positions positions(text.size() + 1, 0);
    // Only offset 0 starts, so an empty part list accepts only empty text.
    positions[0] = 1;
    for (const Part& part : component.parts) positions = matcher.after_part(part, positions);
    return positions[text.size()] != 0;
}

}  // namespace url::detail
