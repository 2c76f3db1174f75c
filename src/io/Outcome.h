#pragma once
// What opening or saving a file came to. The loaders and savers return it
// and print nothing; the console prints it and the window's status line
// shows its message, so both say the same.

#include <string>
#include <vector>

struct Outcome {
    // A load's kinds have the numbers of its LoadResult.
    enum Kind { Done = 0, Refused = 1, Partial = 2 };

    Kind kind = Done;
    // The line that sums it up ("Loading x.sna: Ok!", "Wrong file! (...)").
    std::string message;
    // Lines printed before the message: the particulars it sums up.
    std::vector<std::string> leading;
    // Lines printed after it: what else happened on the way.
    std::vector<std::string> notes;

    static Outcome done(std::string message) { return {Done, std::move(message), {}, {}}; }
    static Outcome refused(std::string message) { return {Refused, std::move(message), {}, {}}; }
    // The lines in order, the last one the message; the first begins with
    // head, as one printed line would.
    static Outcome ofLines(Kind kind, const std::string& head, std::vector<std::string> lines);

    // Another outcome's lines after this one's, as notes.
    void addNotes(const Outcome& other);
    // Every path in the lines said as shown instead.
    void rename(const std::string& path, const std::string& shown);

    // As the console shows it: a line each, each ending in a newline.
    std::string text() const;
    void print() const;

    // What the load entries return: a LoadResult.
    int loadResult() const { return kind; }
    // What the save entries return: 0 when the file was written.
    int saveResult() const { return kind == Refused ? 1 : 0; }
};

// Prints the outcome and returns what a load entry returns.
int printLoad(const Outcome& outcome);
// Prints the outcome and returns what a save entry returns.
int printSave(const Outcome& outcome);
