#pragma once
// The settings file's keys as one table: where each value lives in the
// record, its text form, its default, whether Save writes it and the check
// that keeps it usable. The defaults, the reader, the writer and
// sanitizeSettings all walk it, so a key is named once.

#include <array>
#include <span>
#include <string>
#include <vector>

#include "config/Settings.h"

namespace schema {

enum class Kind {
    Int,          // a decimal number, all of the value; anything else keeps the field and is said
    Text,         // the trimmed value, at most Settings::maxText characters
    Word,         // one of `words`, exactly; any other text keeps the field and is said; a value outside the set writes word 0
    Switch,       // a flag written as one of two words: the second for any value but 0; read as Word
    IntList,      // numbers separated by commas, set from the left until one does not parse
    Colours,      // sixteen hex numbers separated by commas, the same way
    PaletteNames  // the names of the named palettes: read by hand, never written
};

enum class Check {
    None,      // any value works (flags: 0 is off, the rest on; words cannot leave their set)
    Range,     // each number within [low, high]
    OnScreen,  // an indicator's corner in the frame buffer, or x = -1 to hide it
    Colour     // each colour 0x00RRGGBB: a high byte would show in screenshots
};

// Where a row's value lives in a record.
struct Field {
    std::array<int*, 6> ints{};  // Int, Word, Switch: the first; IntList: the first `count`
    int count = 0;
    std::string* text = nullptr;
    Palette* colours = nullptr;
};

struct Default {
    std::array<int, 6> ints{};
    const char* text = "";
    const Palette* colours = nullptr;
};

struct Row {
    const char* section;
    const char* key;
    Kind kind;
    Field (*field)(Settings&);
    Default def;
    bool saved = false;
    Check check = Check::None;
    int low = 0;
    int high = 0;
    // IntList with a Range check: what each number is called in a message.
    const char* const* partNames = nullptr;
    // Word and Switch.
    const char* const* words = nullptr;
    int wordCount = 0;
    // Text: an empty value leaves the field as it was.
    bool emptyKeeps = false;
};

// In the order the reader takes them: headings, then keys within a heading.
std::span<const Row> rows();
// The row of a key; null when the table has none.
const Row* find(const char* section, const char* key);

// The value as Save writes it.
std::string text(const Row& row, const Settings& s);

// Applies the row's check to `s`: each value that cannot work goes back to
// the row's default with one line on standard output, and in `lines` when
// given. Returns the number of values replaced.
int sanitize(const Row& row, Settings& s, std::vector<std::string>* lines = nullptr);

}  // namespace schema
