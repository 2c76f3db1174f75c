#include "devices/Typist.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "devices/KeyMap.h"

bool Typist::parse(const std::string& text, std::vector<Stroke>& strokes, std::string& error)
{
    static const int enter = hostKeyCode("ENTER"), leftShift = hostKeyCode("LSHIFT");
    std::vector<Stroke> out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            out.push_back({{'{', 0}});
            ++i;
        } else if (c == '{') {
            const size_t close = text.find('}', i + 1);
            if (close == std::string::npos) {
                error = "'{' without '}' (type a brace as {{)";
                return false;
            }
            std::string name = text.substr(i + 1, close - i - 1);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return char(toupper(ch)); });
            const int code = hostKeyCode(name.c_str());
            if (code == 0) {
                error = "unknown key name {" + text.substr(i + 1, close - i - 1) + "}";
                return false;
            }
            // The names of a left and a right key together press the left one.
            out.push_back({{std::abs(code), 0}});
            i = close;
        } else if (c == '\n') {
            out.push_back({{enter, 0}});
        } else if (c >= 'A' && c <= 'Z') {
            out.push_back({{leftShift, c - 'A' + 'a'}});
        } else if (c < 128) {
            out.push_back({{c, 0}});  // '"' and '+' are keys of their own in the key map
        }
    }
    strokes = std::move(out);
    return true;
}

void Typist::keysFor(long frame, uint8_t* keys) const
{
    std::fill(keys, keys + KeyStateSize, 0);
    const long t = frame - start_;
    if (t < 0 || t >= frames() || t % (HoldFrames + GapFrames) >= HoldFrames)
        return;
    for (int key : strokes_[size_t(t / (HoldFrames + GapFrames))].keys)
        if (key > 0 && key < KeyStateSize)
            keys[key] = 1;
}
