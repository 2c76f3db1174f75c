#pragma once
// A control of the options dialog tied to one value of a settings row: the
// dialog shows every binding's value when it opens, stores every binding
// back on OK and Save, and a control that has a range takes the row's. A
// setting the dialog shows is then named once, by its row.

#include <optional>
#include <utility>
#include <vector>

#include "config/SettingsSchema.h"

class QWidget;

namespace options {

enum class Shows {
    Flag,          // a check box, ticked for any value but 0; stores 0 or 1
    FlagInverted,  // a check box ticked for 0
    Choice,        // a radio button, on for `match`; stores it when on
    Number,        // a slider or spin box over the row's range
    Digits,        // a line edit of digits; one that holds none stores 0
    Text,          // a line edit, as typed
    Path,          // a line edit of a file name: trimmed, in the local encoding
    Index,         // a list by position; one that shows no entry keeps the value
    ItemData,      // a list whose entries carry the values
    Colour,        // a button painted in the colour
};

struct Binding {
    const schema::Row* row;
    int part;  // which number of a list (IntList, Colours); 0 otherwise
    QWidget* widget;
    Shows shows;
    int match = 0;  // Choice: the value the button stands for

    void load(const Settings& s) const;
    void store(Settings& s) const;
    // The values the control can take, for a slider or a spin box.
    std::optional<std::pair<int, int>> range() const;
};

// A tab's bindings, in the order its controls are filled.
class Bindings {
public:
    // Ties the control to the row's value (to number `part` of a list); a
    // slider or spin box takes the row's range.
    void add(const schema::Row& row, QWidget* widget, Shows shows, int part = 0, int match = 0);
    void load(const Settings& s) const;
    void store(Settings& s) const;
    const std::vector<Binding>& all() const { return bindings_; }

private:
    std::vector<Binding> bindings_;
};

// The row of a key; a key the table lacks is a fault of the program.
const schema::Row& row(const char* section, const char* key);

// A button's colour as the dialog paints it, with a caption that shows on it.
void paintColour(QWidget* button, unsigned colour);
unsigned paintedColour(const QWidget* button);

}  // namespace options
