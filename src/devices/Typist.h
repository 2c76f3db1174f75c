#pragma once
// Types a text on the host keyboard the way a person does on a PC: each key
// held for a few frames, then all keys up for a few. For scripted runs.
//
// A character types its own key (a capital with Left Shift, a newline with
// Enter); a sign printed on a Spectrum key types Symbol Shift with that key,
// as the window types it. A host key name in braces, spelled as the
// key-layout files spell it ({DOWN}, {ESC}, {LSHIFT}), presses that key
// alone; "{{" types a brace. {WAIT N} holds no key for N frames, e.g.
// while a ROM starts its editor.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Typist {
public:
    static constexpr int HoldFrames = 4;
    static constexpr int GapFrames = 6;  // the ROMs want a key up for a while before it counts again

    // One key press: one or two host keys held together (0 for none), or a
    // sign's matrix key held with Symbol Shift; or, with wait set, that many
    // frames with no key.
    struct Stroke {
        int keys[2];
        long wait = 0;
        int sign = 0;  // the matrix key of a sign
        bool operator==(const Stroke&) const = default;
        long frames() const { return wait ? wait : HoldFrames + GapFrames; }
    };
    // Matrix keys held besides the host keys, ended by 0: what a machine
    // takes as its input's extra keys.
    using MatrixKeys = std::array<int, 3>;

    // The strokes of a text, or false with a message naming what is wrong
    // (an unknown key name, a brace left open).
    static bool parse(const std::string& text, std::vector<Stroke>& strokes, std::string& error);

    Typist(std::vector<Stroke> strokes, long startFrame);

    // The frames the whole text takes from its start.
    long frames() const { return ends_.empty() ? 0 : ends_.back(); }
    long endFrame() const { return start_ + frames(); }

    // Sets the key-state array (KeyStateSize entries) and the matrix keys
    // for the given frame.
    void keysFor(long frame, uint8_t* keys, MatrixKeys& matrix) const;

private:
    std::vector<Stroke> strokes_;
    std::vector<long> ends_;  // the frame after each stroke, from the start
    long start_;
};
