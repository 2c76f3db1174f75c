// INI handles: open and scan, read, write, remove, write back and close.

#include "ini/ini.h"

#include "ini/NumberScan.h"
#include "ini/ini_private.h"
#include "io/InputFile.h"
#include "io/SafeWrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <unistd.h>

// Holds an INI file as one growing string plus lists of headings and keys, where a value is just
// an offset and a length into that string. Opening loads the text and runs Scanner over it once to
// build the lists. The find functions then set the selected heading and its selected key, and the
// getters, putters and removers act on that selection. A write appends a new line to the string
// and marks the handle modified. Flush and close rebuild the file text from the lists, so replaced
// values drop out there. A heading has to be selected before a key, and a key before a read or
// write.
uint64_t ini_maxFileSize = 0xFFFFFFFFULL;

namespace {

// Lookup table of the reflected CRC-32, built at compile time: an entry is its index after eight
// single-bit steps. Index 128 is shifted down to 1 in seven steps, and the eighth turns it into
// 0xEDB88320.
constexpr std::array<uint32_t, 256> crcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

// Unlike tolower, this ignores the locale and leaves bytes outside A to Z alone, so names compare
// alike everywhere.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// A CR LF pair counts as two line ends; the second finds no open value and changes nothing.
bool isLineEnd(char c) { return c == '\r' || c == '\n' || c == '\f'; }

// Text that would break the line structure when written.
bool breaksLine(std::string_view s)
{
    // 0x1A and the zero byte matter as much as line ends: on the next open, takeFile cuts the text
    // at the first and refuses the file for the second.
    for (char c : s)
        if (isLineEnd(c) || c == '\x1A' || c == '\0')
            return true;
    return false;
}

}  // namespace

bool ini_isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || isLineEnd(char(c)); }

// The result is a view into the caller's storage and lives no longer than that. Text made up of
// blanks comes back empty.
std::string_view ini_trim(std::string_view s)
{
    while (!s.empty() && ini_isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ini_isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Must fold case exactly as ini_namesEqual does: NameIndex compares hashes first, so two equal
// names with different hashes would never be found as one.
uint32_t ini_hashName(const ini_t* ini, std::string_view name)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : name) {
        if (!ini->caseSensitive)
            c = asciiLower(c);
        crc = crcTable[(crc ^ uint8_t(c)) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

bool ini_namesEqual(const ini_t* ini, std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    if (ini->caseSensitive)
        return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// Ends the process, so __ini_faddHeading has no failure of this kind to hand back to its callers.
void ini_outOfMemory(const char* function, const char* file)
{
    fprintf(stderr, "%s: %s: Assertion `name copied' failed (out of memory).\n", file, function);
    fflush(stderr);
    abort();
}

namespace {

// ---------------------------------------------------------------- scanning

class Scanner {
public:
    // token_ refers to the handle's own string, so the comment token must be set before the scan
    // and stay unchanged during it.
    explicit Scanner(ini_t* ini) : ini_(ini), token_(ini->comment) {}

    void run()
    {
        const std::string& w = ini_->work;
        const uint32_t n = uint32_t(w.size());
        for (uint32_t i = 0; i < n; ++i)
            feed(w[i], i);
        // Closes a value on a last line that has no line end. Bytes held for a half-matched token
        // are then still inside it, because the length is counted by position.
        endValue(n);
    }

private:
    // Comment and Skip both ignore the rest of the line. LineStart is re-entered at a line end, so
    // a heading without ']' or a name without '=' is dropped there and leaves no entry.
    enum class State { LineStart, Comment, Heading, Key, Value, Skip };

    // Sorts a byte in three steps: line ends first, then a possible comment token, and what
    // remains goes to ordinary().
    void feed(char c, uint32_t at)
    {
        if (isLineEnd(c)) {
            endValue(at);
            state_ = State::LineStart;
            matched_ = 0;
            return;
        }
        // A token counts at the start of a line, leading blanks allowed, or inside a value
        // directly after '=' or a blank. With the token ";", "a=1;x" keeps "1;x" while "a=1 ;x"
        // gives "1". Inside a name or a heading it is plain text.
        const bool checking =
            !token_.empty() && (matched_ > 0 || state_ == State::LineStart || (state_ == State::Value && armed_));
        if (checking) {
            if (c == token_[matched_]) {
                if (matched_++ == 0)
                    matchStart_ = at;
                if (matched_ == token_.size()) {
                    // The value ends where the token began, not where its last byte was seen.
                    // Blanks before the token stay in the length and go when the value is trimmed
                    // on reading.
                    endValue(matchStart_);
                    state_ = State::Comment;
                    matched_ = 0;
                }
                return;
            }
            if (matched_ > 0) {
                // Not a comment after all: what was held is ordinary text.
                const size_t held = matched_;
                // Held bytes are replayed from the working copy at their own offsets, so names
                // still start in the right place. The byte that broke the match follows them as
                // ordinary text and does not begin a new match.
                matched_ = 0;
                for (size_t k = 0; k < held; ++k)
                    ordinary(ini_->work[matchStart_ + k], uint32_t(matchStart_ + k));
            }
        }
        ordinary(c, at);
    }

    void ordinary(char c, uint32_t at)
    {
        switch (state_) {
        case State::LineStart:
            // Staying in LineStart makes the name begin at the first byte that is neither blank
            // nor ']'.
            if (ini_isBlank(c) || c == ']')
                break;
            if (c == '[') {
                state_ = State::Heading;
                nameStart_ = at + 1;
            } else if (c == '=') {
                state_ = State::Skip;  // a value without a name
            } else {
                state_ = State::Key;
                nameStart_ = at;
            }
            break;
        case State::Heading:
            if (c == ']') {
                // The name runs from after '[' to before ']': for "[ab]" at offset 0 that is start
                // 1 and length 2. Text behind the bracket is skipped.
                __ini_faddHeading(ini_, nameStart_, at - nameStart_);
                state_ = State::Skip;
            }
            break;
        case State::Key:
            if (c == '=') {
                // A key ahead of the first heading needs an owner. Length 0 yields the empty name,
                // and __ini_faddHeading puts that nameless heading at the front.
                if (!ini_->selected)
                    __ini_faddHeading(ini_, nameStart_, 0);
                // The length is not known yet; valueKey_ keeps the key open until endValue sets
                // it.
                valueKey_ = __ini_faddKey(ini_, ini_->selected, nameStart_, at - nameStart_, at + 1);
                state_ = State::Value;
                // Lets a token directly after '=' start a comment, so "a=;x" has an empty value
                // when the token is ";".
                armed_ = true;
            }
            break;
        case State::Value:
            armed_ = ini_isBlank(c);
            break;
        case State::Comment:
        case State::Skip:
            break;
        }
    }

    // Clearing valueKey_ makes further calls harmless. Without that, the line end after a comment
    // would stretch the value over the comment.
    void endValue(uint32_t at)
    {
        if (valueKey_)
            valueKey_->length = at - valueKey_->offset;
        valueKey_ = nullptr;
    }

    ini_t* ini_;
    const std::string& token_;
    State state_ = State::LineStart;
    uint32_t nameStart_ = 0;
    // The key whose value is still being read, or null outside a value.
    key_tag* valueKey_ = nullptr;
    // Number of token bytes matched so far; 0 means no match is under way.
    size_t matched_ = 0;
    uint32_t matchStart_ = 0;
    // True when the byte before was '=' or a blank within a value, the places where a token may
    // begin.
    bool armed_ = false;
};

// ---------------------------------------------------------------- helpers

void releaseAll(ini_t* ini)
{
    // The pending heading and key are members of the handle and were never linked, so they go with
    // the delete below.
    ini_deleteAllHeadings(ini);
    delete ini;
}

// Takes the file, up to an end-of-file mark 0x1A, into the working copy. 0 on success.
int takeFile(ini_t* ini, const FileContents& file)
{
    using Fault = FileContents::Fault;
    if (file.fault == Fault::NoMemory) {
        puts("INI file is too large");
        return -1;
    }
    // TooLarge passes for now, because an end mark among the bytes read may still bring the text
    // within the limit.
    if (file.fault != Fault::None && file.fault != Fault::TooLarge)
        return -1;
    // An empty file has no bytes to search; memchr may not be handed a null pointer.
    if (file.bytes.empty()) {
        ini->work.clear();
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(file.bytes.data());
    size_t keep = file.bytes.size();
    bool marked = false;
    if (const void* eof = memchr(text, 0x1A, keep)) {
        keep = size_t(static_cast<const char*>(eof) - text);
        marked = true;
    }
    // Zero bytes are looked for up to the mark, not behind it, since the rest is dropped anyway.
    if (memchr(text, 0, keep))
        return -1;
    // What comes after the mark counts for nothing, however large.
    if (keep > ini_maxFileSize || (file.fault == Fault::TooLarge && !marked)) {
        puts("INI file is too large");
        return -1;
    }
    try {
        ini->work.assign(text, keep);
    } catch (const std::bad_alloc&) {
        puts("INI file is too large");
        return -1;
    }
    return 0;
}

// The selected key, if it is a real one under a real heading.
key_tag* realKey(ini_t* ini)
{
    section_tag* h = ini->selected;
    if (!h || h == &ini->pendingHeading)
        return nullptr;
    key_tag* k = h->selected;
    if (!k || k == &ini->pendingKey)
        return nullptr;
    return k;
}

// The view points into the working copy and is void as soon as a write makes that string grow.
std::string_view valueOf(const ini_t* ini, const key_tag* k)
{
    return ini_trim(std::string_view(ini->work).substr(k->offset, k->length));
}

// Call this when the selection or the delimiters change and before a key is deleted. Otherwise
// listKey keeps the address of a dead key, which a new key could take over and so match a stale
// list.
void resetList(ini_t* ini)
{
    ini->listKey = nullptr;
    ini->list.clear();
    ini->listNext = 0;
}

bool isDelimiter(const ini_t* ini, char c) { return ini->delimiters.find(c) != std::string::npos; }

// With delimiters " ,", the value "a b , c" gives a, b, c. With ",", the value "a,,b" gives a, an
// empty element, and b. An empty value has no elements at all.
void splitList(ini_t* ini, std::string_view v)
{
    ini->list.clear();
    ini->listNext = 0;
    if (v.empty())
        return;
    size_t start = 0;
    for (;;) {
        size_t j = start;
        while (j < v.size() && !isDelimiter(ini, v[j]))
            ++j;
        // Elements are copies, so they survive later growth of the working copy. Blanks around
        // them are trimmed even if a blank is not a delimiter.
        ini->list.emplace_back(ini_trim(v.substr(start, j - start)));
        if (j == v.size())
            return;
        // One separator is a run of blank delimiters, at most one other delimiter, and a second
        // run of blanks. Stopping at the second non-blank delimiter is what makes ",," enclose an
        // empty element.
        while (j < v.size() && isDelimiter(ini, v[j]) && ini_isBlank(v[j]))
            ++j;
        if (j < v.size() && isDelimiter(ini, v[j]) && !ini_isBlank(v[j])) {
            ++j;
            while (j < v.size() && isDelimiter(ini, v[j]) && ini_isBlank(v[j]))
                ++j;
        }
        start = j;
        if (j == v.size()) {
            // A closing delimiter announces one more element: "a," splits into a and an empty one.
            ini->list.emplace_back();
            return;
        }
    }
}

// Makes the list of the selected key current; false without a real key.
bool currentList(ini_t* ini)
{
    key_tag* k = realKey(ini);
    if (!k)
        return false;
    // Offset and length are compared along with the key, so a value replaced since the last split
    // is noticed. Splitting again also puts the next read back to element 0.
    if (ini->listKey != k || ini->listOffset != k->offset || ini->listLength != k->length) {
        splitList(ini, valueOf(ini, k));
        ini->listKey = k;
        ini->listOffset = k->offset;
        ini->listLength = k->length;
    }
    return true;
}

// What the next read sees: the value (untrimmed when `raw`), or in list mode
// the next element.
bool nextRead(ini_t* ini, std::string_view& out, bool raw = false)
{
    if (!ini)
        return false;
    // Outside list mode nothing is used up, and repeated reads see the same value.
    if (ini->delimiters.empty()) {
        key_tag* k = realKey(ini);
        if (!k)
            return false;
        out = raw ? std::string_view(ini->work).substr(k->offset, k->length) : valueOf(ini, k);
        return true;
    }
    if (!currentList(ini) || ini->listNext >= ini->list.size())
        return false;
    // The position moves on before the caller parses the element, so one that fails to parse is
    // used up too. The view stays good until the list is split again.
    out = ini->list[ini->listNext++];
    return true;
}

// ---------------------------------------------------------------- writing

// A value that the scanner would cut short at a comment token.
bool hidesComment(const ini_t* ini, std::string_view value)
{
    // Follows the same rule as Scanner: a token cuts the value at its start or after a blank. With
    // ";", "a ;b" is refused and "a;b" is accepted.
    const std::string& t = ini->comment;
    if (t.empty())
        return false;
    value = ini_trim(value);
    if (value.starts_with(t))
        return true;
    for (size_t i = 1; i < value.size(); ++i)
        if (ini_isBlank(value[i - 1]) && value.substr(i).starts_with(t))
            return true;
    return false;
}

// Keeping the string within the limit keeps its offsets within 32 bits.
bool appendFits(const ini_t* ini, size_t extra) { return ini->work.size() + extra <= ini_maxFileSize; }

int putValue(ini_t* ini, std::string_view value)
{
    if (!ini || ini->mode == IniMode::ReadOnly)
        return -1;
    section_tag* heading = ini->selected;
    if (!heading || !heading->selected)
        return -1;
    const bool pendingHeading = heading == &ini->pendingHeading;
    // Pending names are stored as the caller passed them, so they are trimmed here as
    // __ini_faddHeading would do. The copies also stay usable when heading is pointed at another
    // entry below.
    const std::string headingName(ini_trim(heading->name));
    const std::string keyName(ini_trim(heading->selected->name));

    // Refuse anything that would read back differently: it must change nothing.
    if (keyName.empty() || breaksLine(keyName) || keyName.find('=') != std::string::npos || keyName[0] == '[' ||
        keyName[0] == ']' || (!ini->comment.empty() && keyName.starts_with(ini->comment)))
        return -1;
    // An empty heading name is allowed and means the nameless heading.
    if (breaksLine(headingName) || headingName.find(']') != std::string::npos || breaksLine(value) ||
        hidesComment(ini, value))
        return -1;
    // The 8 covers the punctuation added below: two bytes before the heading name, two after it,
    // one '=' and one line end, 6 in all.
    if (!appendFits(ini, headingName.size() + keyName.size() + value.size() + 8))
        return -1;

    try {
        std::string& w = ini->work;
        // Writes in a row under one heading share a single heading line. Another is needed once
        // the heading differs from the last one appended.
        if (pendingHeading || !ini->hasLastAppended || !ini_namesEqual(ini, ini->lastAppended, headingName)) {
            // The leading line end keeps the bracket at the start of a line even if the text so
            // far ends without one.
            w += "\n[";
            const uint32_t at = uint32_t(w.size());
            w += headingName;
            w += "]\n";
            key_tag* carried = heading->selected;
            // Finds the existing entry of that name or creates it, and makes it the selected
            // heading, which takes a pending heading out of its pending state.
            heading = __ini_faddHeading(ini, at, uint32_t(headingName.size()));
            // A heading made just now has no key selected, so the caller's choice moves over from
            // the pending heading.
            if (pendingHeading)
                heading->selected = carried;
            ini->lastAppended = headingName;
            ini->hasLastAppended = true;
        }
        const uint32_t at = uint32_t(w.size());
        w += keyName;
        w += '=';
        key_tag* key = __ini_faddKey(ini, heading, at, uint32_t(keyName.size()), uint32_t(w.size()));
        w += value;
        w += '\n';
        // Set by hand, because Scanner does not run over appended text.
        key->length = uint32_t(value.size());
    } catch (const std::bad_alloc&) {
        return -1;
    }
    ini->modified = true;
    ini->everModified = true;
    return 0;
}

// ---------------------------------------------------------------- write-back

// The text of the file in the writer's layout.
std::string layout(const ini_t* ini)
{
    std::string out;
    for (const section_tag* h = ini->first; h; h = h->next) {
        // The nameless heading gets no bracket line. It stands first in the list, so its keys
        // cannot fall under another heading.
        if (!h->name.empty()) {
            out += '[';
            out += h->name;
            out += "]\n";
        }
        size_t count = 0, total = 0;
        for (const key_tag* k = h->first; k; k = k->next) {
            ++count;
            total += k->name.size();
        }
        // Names are padded to the longest one that is shorter than the mean plus 10, and at least
        // to the mean. Lengths 3, 4 and 8 have mean 5 and width 8. Lengths 3, 5 and 40 have mean
        // 16 and width 16, so the long name sticks out instead of pushing the others far right.
        const size_t mean = count ? total / count : 0;
        size_t width = mean;
        for (const key_tag* k = h->first; k; k = k->next)
            if (k->name.size() < mean + 10 && k->name.size() > width)
                width = k->name.size();
        for (const key_tag* k = h->first; k; k = k->next) {
            out += k->name;
            if (k->name.size() < width)
                out.append(width - k->name.size(), ' ');
            out += '=';
            out += valueOf(ini, k);
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

int writeBack(ini_t* ini)
{
    // Without headings there is nothing to lay out, and the file is removed instead of being left
    // empty.
    if (!ini->first) {
        // The file goes, but a link to it stays a link.
        const std::string path = followLinks(ini->fileName);
        if (isWriteProtected(path))
            return -1;
        // A file that is already gone counts as removed.
        return (unlink(path.c_str()) == 0 || errno == ENOENT) ? 0 : -1;
    }
    try {
        // The whole text is built before the file is touched, so running out of memory here leaves
        // the file as it was.
        const std::string text = layout(ini);
        return writeWholeFile(ini->fileName, text.data(), text.size()) ? 0 : -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace

// ---------------------------------------------------------------- interface

ini_t* ini_openFile(const char* fileName, const char* mode, const char* comment)
{
    if (!fileName || !*fileName || !mode)
        return nullptr;
    IniMode m;
    switch (mode[0]) {
    case 'r': m = IniMode::ReadOnly; break;
    case 'w': m = IniMode::Create; break;
    case 'a': m = IniMode::Update; break;
    default: return nullptr;
    }
    bool backup = false, caseSensitive = false;
    for (const char* p = mode + 1; *p; ++p) {
        // Letters other than 'b' pick caseSensitive for the moment; the test below turns away
        // those that are not 'i' before the flag is set. A repeated letter such as in "rbb" finds
        // its flag already true and fails.
        bool& flag = *p == 'b' ? backup : caseSensitive;
        if ((*p != 'b' && *p != 'i') || flag)
            return nullptr;
        flag = true;
    }

    ini_t* ini;
    try {
        ini = new ini_t;
        ini->fileName = fileName;
        ini->comment = comment ? comment : "";
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    ini->mode = m;
    ini->backup = backup;
    // Must be settled before the scan, since name hashes are computed from it and stored.
    ini->caseSensitive = caseSensitive;

    // One byte past the largest file tells a file that ends at its mark just
    // past the limit from one that is too large.
    const uint64_t limit = ini_maxFileSize < UINT64_MAX ? ini_maxFileSize + 1 : ini_maxFileSize;
    const FileContents file = readFileUpTo(fileName, limit);
    if (file.fault == FileContents::Fault::Open) {
        if (file.error != ENOENT || m != IniMode::Create) {
            releaseAll(ini);
            return nullptr;
        }
        // Creating the empty file now makes a path that cannot be written fail at open rather than
        // at close.
        if (!writeWholeFile(fileName, "", 0)) {
            releaseAll(ini);
            return nullptr;
        }
        // A file that did not exist before gets no backup at close.
        ini->created = true;
    } else if (takeFile(ini, file) != 0) {
        releaseAll(ini);
        return nullptr;
    }

    try {
        Scanner(ini).run();
    } catch (const std::bad_alloc&) {
        releaseAll(ini);
        return nullptr;
    }
    // The scan leaves the last heading it met selected; a new handle starts with no selection.
    ini->selected = nullptr;
    return ini;
}

int ini_flushFile(ini_t* ini)
{
    if (!ini)
        return -1;
    if (!ini->modified)
        return 0;
    if (writeBack(ini) != 0)
        return -1;
    // Cleared after success alone, so a failed write-back is tried again by the next flush or by
    // close.
    ini->modified = false;
    return 0;
}

int ini_closeFile(ini_t* ini)
{
    if (!ini)
        return -1;
    int result = ini_flushFile(ini);
    // A failed flush does not stop this. The backup receives the working copy, meaning the text as
    // read plus the appended writes, not the aligned layout.
    if (ini->backup && ini->everModified && !ini->created && ini->mode != IniMode::ReadOnly) {
        std::string name = ini->fileName;
        // "conf.ini" becomes "conf.in~". ini_openFile refuses an empty name, so there is a last
        // character to replace.
        name.back() = '~';
        if (!writeWholeFile(name, ini->work.data(), ini->work.size()))
            result = -1;
    }
    releaseAll(ini);
    return result;
}

int ini_findHeading(ini_t* ini, const char* name)
{
    if (!ini || !name)
        return -1;
    resetList(ini);
    if (section_tag* h = ini_lookupHeading(ini, name)) {
        ini->selected = h;
        // Drops a key selected on an earlier visit, so a read needs a new ini_findKey.
        h->selected = nullptr;
        return 0;
    }
    // The miss is reported as -1, yet the selection is usable: ini_findKey and a put may follow
    // and create the heading.
    ini->pendingHeading.name = name;
    ini->pendingHeading.selected = nullptr;
    ini->selected = &ini->pendingHeading;
    return -1;
}

int ini_findKey(ini_t* ini, const char* name)
{
    if (!ini || !name || !ini->selected)
        return -1;
    resetList(ini);
    section_tag* h = ini->selected;
    // A pending heading has no keys to search, so the name goes straight to the pending key.
    if (h != &ini->pendingHeading) {
        if (key_tag* k = ini_lookupKey(ini, h, name)) {
            h->selected = k;
            return 0;
        }
    }
    ini->pendingKey.name = name;
    h->selected = &ini->pendingKey;
    return -1;
}

const char* ini_headingName(ini_t* ini)
{
    if (!ini || !ini->selected)
        return nullptr;
    // The pointer belongs to the entry. For a pending heading the text changes with the next name
    // that is not found.
    return ini->selected->name.c_str();
}

const char* ini_keyName(ini_t* ini)
{
    if (!ini || !ini->selected || !ini->selected->selected)
        return nullptr;
    return ini->selected->selected->name.c_str();
}

int ini_valueLength(ini_t* ini)
{
    if (!ini)
        return -1;
    if (ini->delimiters.empty()) {
        key_tag* k = realKey(ini);
        return k ? int(std::min<size_t>(valueOf(ini, k).size(), INT_MAX)) : -1;
    }
    // Measures the next element without moving past it, so a read afterwards returns that same
    // element.
    if (!currentList(ini) || ini->listNext >= ini->list.size())
        return -1;
    return int(std::min<size_t>(ini->list[ini->listNext].size(), INT_MAX));
}

int ini_getText(ini_t* ini, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return -1;
    std::string_view v;
    if (!nextRead(ini, v, true))
        return -1;
    // Cut first, then trim what was cut: blanks count towards the size.
    const size_t taken = std::min(v.size(), size_t(size - 1));
    // With raw value " abc " and size 4, three bytes " ab" are taken, "ab" is stored and 3 is
    // returned.
    const std::string_view kept = ini_trim(v.substr(0, taken));
    memcpy(buffer, kept.data(), kept.size());
    buffer[kept.size()] = '\0';
    return int(taken);
}

namespace {

// The next value read as a decimal in the range of T.
template <typename T>
int getInteger(ini_t* ini, T* value)
{
    std::string_view v;
    if (!value || !nextRead(ini, v))
        return -1;
    // The view has no terminator, which the scan functions need, hence the copy.
    const std::string text(v);
    const char* p = text.c_str();
    long long n;
    // The end position is not checked afterwards, so text behind the number is ignored: "12 px"
    // reads as 12.
    if (!scanDecimal(p, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), n))
        return -1;
    *value = T(n);
    return 0;
}

}  // namespace

int ini_getInt(ini_t* ini, int* value) { return getInteger(ini, value); }

int ini_getLong(ini_t* ini, long* value) { return getInteger(ini, value); }

int ini_getReal(ini_t* ini, double* value)
{
    std::string_view v;
    if (!value || !nextRead(ini, v))
        return -1;
    const std::string text(v);
    const char* p = text.c_str();
    return scanReal(p, *value) ? 0 : -1;
}

int ini_getBool(ini_t* ini, int* value)
{
    std::string_view v;
    if (!value || !nextRead(ini, v))
        return -1;
    // Like "%5s": the first word, at most five characters of it.
    size_t n = 0;
    // The cut comes before the comparison: "falsey" is cut to "false" and reads as 0, while
    // "trueish" becomes "truei" and fails.
    while (n < v.size() && n < 5 && !ini_isBlank(v[n]))
        ++n;
    std::string word(v.substr(0, n));
    for (char& c : word)
        c = asciiLower(c);
    if (word == "1" || word == "true" || word == "on" || word == "yes")
        *value = 1;
    else if (word == "0" || word == "false" || word == "off" || word == "no")
        *value = 0;
    else
        return -1;
    return 0;
}

int ini_putText(ini_t* ini, const char* text) { return text ? putValue(ini, text) : -1; }

int ini_putInt(ini_t* ini, int value) { return putValue(ini, std::to_string(value)); }

int ini_putLong(ini_t* ini, long value) { return putValue(ini, std::to_string(value)); }

int ini_putReal(ini_t* ini, double value) { return putValue(ini, formatReal(value)); }

int ini_putBool(ini_t* ini, int value)
{
    if (value != 0 && value != 1)
        return -1;
    return putValue(ini, value ? "true" : "false");
}

int ini_removeKey(ini_t* ini)
{
    if (!ini || ini->mode == IniMode::ReadOnly)
        return -1;
    key_tag* k = realKey(ini);
    if (!k)
        return -1;
    // Has to come before the deletion, while listKey may still refer to this key.
    resetList(ini);
    ini_deleteKey(ini, ini->selected, k);
    ini->modified = ini->everModified = true;
    return 0;
}

int ini_removeHeading(ini_t* ini)
{
    // The pending heading is a member of the handle, not a heap object, and must not reach the
    // delete in ini_deleteHeading.
    if (!ini || ini->mode == IniMode::ReadOnly || !ini->selected || ini->selected == &ini->pendingHeading)
        return -1;
    resetList(ini);
    ini_deleteHeading(ini, ini->selected);
    ini->modified = ini->everModified = true;
    return 0;
}

int ini_removeAll(ini_t* ini)
{
    if (!ini || ini->mode == IniMode::ReadOnly)
        return -1;
    resetList(ini);
    ini_deleteAllHeadings(ini);
    // Also drops a pending selection, which ini_deleteHeading does not touch. A flush after this
    // removes the file, as no heading is left.
    ini->selected = nullptr;
    ini->modified = ini->everModified = true;
    return 0;
}

int ini_copyFrom(ini_t* ini, ini_t* from)
{
    // Copying a handle onto itself is refused: the value would be a view into the very string that
    // putValue makes grow.
    if (!ini || !from || ini == from || ini->mode == IniMode::ReadOnly)
        return -1;
    int result = 0;
    for (const section_tag* h = from->first; h; h = h->next) {
        // The result is ignored on purpose: a miss makes the name pending, and the first put
        // creates it. A heading without keys is therefore not copied.
        ini_findHeading(ini, h->name.c_str());
        for (const key_tag* k = h->first; k; k = k->next) {
            ini_findKey(ini, k->name.c_str());
            if (putValue(ini, valueOf(from, k)) != 0)
                result = -1;
        }
    }
    return result;
}

int ini_setListDelimiters(ini_t* ini, const char* delimiters)
{
    if (!ini)
        return -1;
    ini->delimiters = delimiters ? delimiters : "";
    resetList(ini);
    return 0;
}

int ini_listCount(ini_t* ini)
{
    if (!ini || ini->delimiters.empty() || !currentList(ini))
        return -1;
    // Counts the whole list, including elements already read.
    return int(ini->list.size());
}

int ini_listSelect(ini_t* ini, int index)
{
    // currentList has to run before the position is set, because a new split would put it back to
    // 0.
    if (!ini || ini->delimiters.empty() || !currentList(ini))
        return -1;
    if (index < 0 || size_t(index) >= ini->list.size())
        return -1;
    ini->listNext = size_t(index);
    return 0;
}
