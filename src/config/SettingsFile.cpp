#include "config/SettingsFile.h"

#include "config/SettingsSchema.h"
#include "ini/NumberScan.h"
#include "io/InputFile.h"
#include "io/SafeWrite.h"
#include "ini/ini.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* commentToken = ";#";
constexpr int textBuffer = 512;

// "a,b,c": names exactly as they stand between the commas. A comma at the
// end adds no name; an empty name ends the list for every reader.
void splitPaletteNames(const std::string& text, Settings& s)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    if (names.size() > size_t(Settings::maxPalettes))
        printf("VIDEO/Palettes: only the first %i palettes are used\n", Settings::maxPalettes);
    for (int i = 0; i < Settings::maxPalettes; ++i) {
        std::string name = size_t(i) < names.size() ? names[i] : std::string();
        if (name.size() > size_t(Settings::maxPaletteName)) {
            name.resize(Settings::maxPaletteName);
            printf("VIDEO/Palettes: name cut to %s\n", name.c_str());
        }
        s.paletteNames[i] = name;
    }
    s.paletteCount = 0;
    while (s.paletteCount < Settings::maxPalettes && !s.paletteNames[s.paletteCount].empty())
        ++s.paletteCount;
}

class Reader {
public:
    explicit Reader(ini_t* ini) : ini_(ini) {}

    bool heading(const char* name) { return ini_findHeading(ini_, name) == 0; }

    // The trimmed value of a key, at most 511 characters of it.
    bool text(const char* key, std::string& out)
    {
        char buffer[textBuffer];
        if (ini_findKey(ini_, key) != 0 || ini_getText(ini_, buffer, sizeof buffer) < 0)
            return false;
        out = buffer;
        return true;
    }

    void colours(const char* key, Palette& palette)
    {
        std::string v;
        if (text(key, v))
            scanHexList(v.c_str(), palette.data(), int(palette.size()));
    }

    // A key that is missing, or whose value does not read in the row's
    // form, leaves the field as it was; the second says so.
    void row(const schema::Row& row, Settings& s)
    {
        const schema::Field f = row.field(s);
        std::string v;
        auto keep = [&](const char* what) {
            printf("Setting %s/%s = %s is %s, keeping %s\n", row.section, row.key, v.c_str(), what,
                   schema::text(row, s).c_str());
        };
        switch (row.kind) {
        case schema::Kind::Int:
            if (text(row.key, v)) {
                const char* p = v.c_str();
                long long n;
                if (!scanDecimal(p, INT_MIN, INT_MAX, n) || *p != '\0')
                    keep("not a whole number in range");
                else
                    *f.ints[0] = int(n);
            }
            break;
        case schema::Kind::Text:
            if (text(row.key, v) && !(row.emptyKeeps && v.empty()))
                *f.text = v;
            break;
        case schema::Kind::Word:
        case schema::Kind::Switch:
            if (text(row.key, v)) {
                const int count = row.kind == schema::Kind::Switch ? 2 : row.wordCount;
                int value = -1;
                for (int i = 0; i < count; ++i)
                    if (v == row.words[i])
                        value = i;
                if (value < 0) {
                    std::string words;
                    for (int i = 0; i < count; ++i)
                        words += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + row.words[i];
                    keep(("none of " + words).c_str());
                } else {
                    *f.ints[0] = value;
                }
            }
            break;
        case schema::Kind::IntList:
            if (text(row.key, v)) {
                int values[6];
                for (int i = 0; i < f.count; ++i)
                    values[i] = *f.ints[size_t(i)];
                scanIntegerList(v.c_str(), values, f.count);
                for (int i = 0; i < f.count; ++i)
                    *f.ints[size_t(i)] = values[i];
            }
            break;
        case schema::Kind::Colours:
            colours(row.key, *f.colours);
            break;
        case schema::Kind::PaletteNames:
            if (text(row.key, v))
                splitPaletteNames(v, s);
            break;
        }
    }

private:
    ini_t* ini_;
};

void readNamedPalettes(Reader& r, Settings& s)
{
    for (int i = 0; i < Settings::maxPalettes && !s.paletteNames[i].empty(); ++i)
        r.colours(s.paletteNames[i].c_str(), s.namedPalettes[i]);
}

}  // namespace

namespace {

int load(const char* fileName, Settings& s, std::string* keyLayout)
{
    if (keyLayout)
        keyLayout->clear();
    ini_t* ini = ini_openFile(fileName, "ri", commentToken);
    printf("Reading %s\n", fileName ? fileName : "(null)");
    if (!ini) {
        puts("Cannot open");
        return 1;
    }

    // A version that is not a number at all (nan), or beyond any number,
    // cannot be one this program reads.
    double version;
    if (ini_findHeading(ini, "MAIN") == 0 && ini_findKey(ini, "version") == 0 && ini_getReal(ini, &version) == 0 &&
        !(version <= 0.1)) {
        printf("Unsupported version %s\n", formatReal(version).c_str());
        ini_closeFile(ini);
        return 1;
    }

    // Work on a copy so that the record changes in one go. The key-map name
    // starts empty so that a name this file gives, even the one already
    // there, can be told from none.
    Settings loaded = s;
    loaded.keyMapFile.clear();
    Reader r(ini);
    const char* section = nullptr;
    bool present = false;
    for (const schema::Row& row : schema::rows()) {
        if (!section || strcmp(section, row.section) != 0) {
            section = row.section;
            present = r.heading(section);
        }
        if (present)
            r.row(row, loaded);
    }
    // Its keys are the names VIDEO/Palettes gave, so no row can name them.
    if (r.heading("PALETTES"))
        readNamedPalettes(r, loaded);
    ini_closeFile(ini);
    if (keyLayout)
        *keyLayout = loaded.keyMapFile;
    if (loaded.keyMapFile.empty())
        loaded.keyMapFile = s.keyMapFile;

    // Values that cannot work fall back to their defaults, each with a line.
    sanitizeSettings(loaded);
    s = loaded;
    return 0;
}

}  // namespace

int loadSettings(const char* fileName, Settings& s) { return load(fileName, s, nullptr); }
int loadSettings(const char* fileName) { return load(fileName, settings, nullptr); }
int loadSettings(const char* fileName, std::string& keyLayout) { return load(fileName, settings, &keyLayout); }

namespace {

// One line of the file as Save sees it.
struct Line {
    std::string text;
    std::string heading;  // a heading line: its name
    std::string key;      // a key line: its name
    size_t valueAt = 0, valueEnd = 0;  // a key line: where its trimmed value lies
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

Line parseLine(std::string text)
{
    Line line;
    line.text = std::move(text);
    const std::string& t = line.text;
    size_t at = 0;
    while (at < t.size() && isBlank(t[at]))
        ++at;
    if (t.compare(at, strlen(commentToken), commentToken) == 0)
        return line;
    const size_t comment = t.find(commentToken, at);
    const size_t end = comment == std::string::npos ? t.size() : comment;
    if (at < end && t[at] == '[') {
        const size_t close = t.find(']', at);
        if (close != std::string::npos && close < end)
            line.heading = t.substr(at + 1, close - at - 1);
        return line;
    }
    const size_t equals = t.find('=', at);
    if (equals == std::string::npos || equals >= end)
        return line;
    size_t nameEnd = equals;
    while (nameEnd > at && isBlank(t[nameEnd - 1]))
        --nameEnd;
    line.key = t.substr(at, nameEnd - at);
    line.valueAt = equals + 1;
    while (line.valueAt < end && isBlank(t[line.valueAt]))
        ++line.valueAt;
    line.valueEnd = end;
    while (line.valueEnd > line.valueAt && isBlank(t[line.valueEnd - 1]))
        --line.valueEnd;
    return line;
}

// A value that would end its line or be read back shorter.
bool writable(const std::string& value)
{
    return value.find_first_of("\r\n") == std::string::npos && value.find(commentToken) == std::string::npos;
}

}  // namespace

// The file's lines are kept as they are, comments, order and spacing, and
// only the values change: a key the file lacks goes in after the last key of
// its heading, aligned with the keys there, and a heading it lacks at the end.
int saveSettings(const char* fileName, const Settings& s, int* written)
{
    if (written)
        *written = 0;
    printf("Writing %s\n", fileName ? fileName : "(null)");
    FileContents file;
    file.fault = FileContents::Fault::Open;
    if (fileName)
        file = readFileUpTo(fileName, 1 << 20);
    if (!file) {
        puts("Cannot open");
        return 1;
    }
    std::vector<Line> lines;
    const std::string text(file.bytes.begin(), file.bytes.end());
    for (size_t at = 0; at < text.size();) {
        const size_t newline = text.find('\n', at);
        const size_t end = newline == std::string::npos ? text.size() : newline;
        lines.push_back(parseLine(text.substr(at, end - at)));
        at = end + 1;
    }

    bool failed = false;
    int count = 0;
    for (size_t r = 0; r < schema::rows().size();) {
        const char* section = schema::rows()[r].section;
        // This heading's rows, and where the heading's lines are.
        size_t rowsEnd = r;
        while (rowsEnd < schema::rows().size() && strcmp(schema::rows()[rowsEnd].section, section) == 0)
            ++rowsEnd;
        size_t heading = lines.size();
        for (size_t k = 0; k < lines.size() && heading == lines.size(); ++k)
            if (lines[k].heading == section)
                heading = k;
        std::vector<std::string> added;
        for (; r < rowsEnd; ++r) {
            const schema::Row& row = schema::rows()[r];
            if (!row.saved)
                continue;
            const std::string value = schema::text(row, s);
            if (!writable(value)) {
                printf("Cannot write %s/%s\n", row.section, row.key);
                failed = true;
                continue;
            }
            ++count;
            size_t k = heading == lines.size() ? lines.size() : heading + 1;
            for (; k < lines.size() && lines[k].heading.empty(); ++k)
                if (lines[k].key == row.key)
                    break;
            if (k < lines.size() && lines[k].key == row.key) {
                Line& line = lines[k];
                line.text.replace(line.valueAt, line.valueEnd - line.valueAt, value);
                line.valueEnd = line.valueAt + value.size();
            } else {
                added.push_back(std::string(row.key) + "=" + value);
            }
        }
        if (added.empty())
            continue;
        if (heading == lines.size()) {
            if (!lines.empty() && !lines.back().text.empty())
                lines.push_back(parseLine(""));
            lines.push_back(parseLine(std::string("[") + section + "]"));
            for (const std::string& a : added)
                lines.push_back(parseLine(a));
            continue;
        }
        // After the heading's last key, its '=' in the column the others share.
        size_t last = heading, column = 0;
        bool aligned = true;
        for (size_t k = heading + 1; k < lines.size() && lines[k].heading.empty(); ++k) {
            if (lines[k].key.empty())
                continue;
            last = k;
            const size_t equals = lines[k].text.find('=');
            aligned &= column == 0 || equals == column;
            column = equals;
        }
        std::vector<Line> insert;
        for (std::string a : added) {
            const size_t equals = a.find('=');
            if (aligned && column > equals)
                a.insert(equals, column - equals, ' ');
            insert.push_back(parseLine(a));
        }
        lines.insert(lines.begin() + long(last) + 1, insert.begin(), insert.end());
    }

    std::string out;
    for (const Line& line : lines)
        out += line.text + "\n";
    std::string reason;
    if (!writeWholeFile(fileName, out.data(), out.size(), &reason)) {
        puts("Cannot write");
        return 1;
    }
    if (written)
        *written = count;
    return failed ? 1 : 0;
}

int saveSettings(int* written) { return saveSettings("tovel.ini", settings, written); }
