#include "devices/Typist.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <strings.h>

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
            if (strncasecmp(name.c_str(), "WAIT", 4) == 0 && (name.size() == 4 || name[4] == ' ')) {
                const std::string count = name.size() > 5 ? name.substr(5) : "";
                // A year of frames is plenty, and keeps the sum of all far from overflowing.
                const bool digits = !count.empty() && count.size() <= 9 &&
                                    std::all_of(count.begin(), count.end(), [](unsigned char d) { return isdigit(d); });
                if (!digits) {
                    error = "{" + name + "} needs a number of frames, e.g. {WAIT 50}";
                    return false;
                }
                if (const long n = std::stol(count))
                    out.push_back({{0, 0}, n});
                i = close;
                continue;
            }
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
        } else if (const int key = signKey(c)) {
            out.push_back({{0, 0}, 0, key});
        } else if (c < 128) {
            out.push_back({{c, 0}});
        }
    }
    strokes = std::move(out);
    return true;
}

Typist::Typist(std::vector<Stroke> strokes, long startFrame) : strokes_(std::move(strokes)), start_(startFrame)
{
    long end = 0;
    for (const Stroke& s : strokes_)
        ends_.push_back(end += s.frames());
}

void Typist::keysFor(long frame, uint8_t* keys, MatrixKeys& matrix) const
{
    std::fill(keys, keys + KeyStateSize, 0);
    matrix.fill(0);
    const long t = frame - start_;
    if (t < 0 || t >= frames())
        return;
    const size_t i = size_t(std::upper_bound(ends_.begin(), ends_.end(), t) - ends_.begin());
    const Stroke& s = strokes_[i];
    const long into = t - (ends_[i] - s.frames());
    if (s.wait || into >= HoldFrames)
        return;
    for (int key : s.keys)
        if (key > 0 && key < KeyStateSize)
            keys[key] = 1;
    if (s.sign)
        matrix = {ZX_SYM, s.sign, 0};
}
