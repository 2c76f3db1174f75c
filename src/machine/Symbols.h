#pragma once
// Labels from an assembler's symbol or map file, both ways round: the
// address of a name (typed anywhere an address is asked for) and the name
// of an address (shown in the code panel).
//
// One label a line, in any of the common forms; a ';' starts a comment:
//   LABEL: EQU NNNN     LABEL EQU NNNN     (sjasmplus, pasmo)
//   LABEL = NNNN ; ...                     (z88dk map, sjasmplus exports)
//   NNNN LABEL          NNNN: LABEL        (hex without a mark)
// NNNN: decimal, #hex, $hex, 0xhex or NNNNh; bare in the "NNNN LABEL" form
// it is hex. Values above #FFFF are constants, not addresses, and are left
// out; so are lines in none of the forms.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class Symbols {
public:
    struct Loaded {
        size_t labels = 0;   // taken
        size_t skipped = 0;  // non-blank lines not taken
    };

    // Replaces the table with the file's labels. False, with the table as
    // it was and error saying why, when the file cannot be read.
    bool load(const std::string& path, std::string& error, Loaded* loaded = nullptr);
    // Adds the labels of text, a later one of the same name replacing it.
    Loaded add(std::string_view text);
    void add(const std::string& name, uint16_t address);
    void clear();

    // Exact, else ignoring case.
    std::optional<uint16_t> address(std::string_view name) const;
    // The first label given for the address; null when it has none.
    const std::string* name(uint16_t address) const;
    size_t size() const { return byName_.size(); }
    bool empty() const { return byName_.empty(); }

    // An address as typed: a label, or a number (bare hex, #hex, $hex, 0xhex,
    // NNNNh), optionally +/- a number ("PRINT+3"). Nothing when neither.
    std::optional<uint16_t> parseAddress(std::string_view text) const;

    // "LABEL" or "LABEL+n" for an address within `reach` bytes after a
    // label, else empty.
    std::string describe(uint16_t address, unsigned reach = 0) const;

private:
    std::unordered_map<std::string, uint16_t> byName_;
    std::map<uint16_t, std::string> byAddress_;
};
