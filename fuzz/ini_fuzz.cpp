// libFuzzer target for the INI reader and writer and the settings load.
//
// The input's first byte picks the open flags and the comment token, the next
// 16 bytes feed a write, and the rest is the file. Besides the sanitizers the
// target checks that everything it indexed is found again by name, and that a
// write-back reads back to exactly the same headings, keys and values.

#include "config/SettingsFile.h"
#include "ini/ini.h"
#include "ini/ini_private.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string dir;

using Snapshot = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "ini_fuzz: %s\n", what);
        abort();
    }
}

std::string valueOf(const ini_t* ini, const key_tag* k)
{
    return std::string(ini_trim(std::string_view(ini->work).substr(k->offset, k->length)));
}

Snapshot snapshot(const ini_t* ini)
{
    Snapshot s;
    for (const section_tag* h = ini->first; h; h = h->next) {
        // A nameless heading without keys leaves no trace in the file.
        if (h->name.empty() && !h->first)
            continue;
        s.push_back({h->name, {}});
        for (const key_tag* k = h->first; k; k = k->next)
            s.back().second.push_back({k->name, valueOf(ini, k)});
    }
    return s;
}

// Every heading and key is found by its own name, and every reader copes.
void readEverything(ini_t* ini)
{
    std::vector<char> buffer;
    for (section_tag* h = ini->first; h; h = h->next) {
        check(ini_findHeading(ini, h->name.c_str()) == 0 && ini->selected == h, "heading not found by name");
        for (key_tag* k = h->first; k; k = k->next) {
            check(ini_findKey(ini, k->name.c_str()) == 0 && h->selected == k, "key not found by name");
            const std::string v = valueOf(ini, k);
            // The whole raw value fits: all of it is taken, and it reads trimmed.
            buffer.assign(size_t(k->length) + 1, 'x');
            check(ini_getText(ini, buffer.data(), int(buffer.size())) == int(k->length) && v == buffer.data(),
                  "text differs");
            char small[4];
            ini_getText(ini, small, sizeof small);
            int i;
            long l;
            double d;
            ini_getInt(ini, &i);
            ini_getLong(ini, &l);
            ini_getReal(ini, &d);
            ini_getBool(ini, &i);
            check(ini_valueLength(ini) == int(v.size()), "value length differs");

            ini_setListDelimiters(ini, ", \t");
            const int n = ini_listCount(ini);
            for (int e = 0; e <= n; ++e)
                ini_getText(ini, buffer.data(), int(buffer.size()));
            if (n > 0)
                check(ini_listSelect(ini, n - 1) == 0 && ini_getInt(ini, &i) >= -1, "list select");
            ini_setListDelimiters(ini, nullptr);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/dev/shm/ini-fuzz-XXXXXX";
    char pattern2[] = "/tmp/ini-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        made = mkdtemp(pattern2);
    check(made != nullptr, "no scratch directory");
    dir = made;
    // The settings load talks on standard output.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 17)
        return 0;
    const uint8_t flags = data[0];
    const std::string edit(reinterpret_cast<const char*>(data + 1), 16);
    const std::string text(reinterpret_cast<const char*>(data + 17), size - 17);
    static const char* const tokens[] = {";#", "#", nullptr, "//"};
    const char* token = tokens[(flags >> 1) & 3];

    const std::string name = dir + "/fuzz.ini";
    FILE* f = fopen(name.c_str(), "wb");
    check(f && fwrite(text.data(), 1, text.size(), f) == text.size() && fclose(f) == 0, "cannot write input");

    const size_t stop = text.find('\x1A');
    const bool hasNul = text.find('\0') < stop;

    ini_t* ini = ini_openFile(name.c_str(), (flags & 1) ? "ai" : "a", token);
    check((ini == nullptr) == hasNul, "open result");
    if (!ini)
        return 0;
    readEverything(ini);

    // A write into an existing key (or a new one), and maybe a removal.
    if (ini->last && ini->last->first && (flags & 8)) {
        ini_findHeading(ini, ini->last->name.c_str());
        ini_findKey(ini, ini->last->first->name.c_str());
    } else {
        ini_findHeading(ini, edit.substr(0, 4).c_str());
        ini_findKey(ini, edit.substr(4, 4).c_str());
    }
    const std::string value = edit.substr(8).c_str();
    if (ini_putText(ini, value.c_str()) == 0) {
        char buffer[32];
        check(ini_getText(ini, buffer, sizeof buffer) >= 0 &&
                  std::string_view(buffer) == ini_trim(value),
              "written value does not read back");
    }
    if ((flags & 16) && ini->first) {
        ini_findHeading(ini, ini->first->name.c_str());
        if (ini->first->first) {
            ini_findKey(ini, ini->first->first->name.c_str());
            check(ini_removeKey(ini) == 0, "remove key");
        }
    }
    const bool modified = ini->modified;
    const bool noHeadings = ini->first == nullptr;
    const Snapshot before = snapshot(ini);
    check(ini_closeFile(ini) == 0, "write-back failed");

    if (!modified)
        return 0;
    ini = ini_openFile(name.c_str(), (flags & 1) ? "ri" : "r", token);
    if (noHeadings) {
        check(ini == nullptr, "file should be gone");
        return 0;
    }
    check(ini != nullptr, "rewritten file does not open");
    check(snapshot(ini) == before, "rewritten file reads back differently");
    ini_closeFile(ini);

    // The settings load over the same text, on a throw-away record.
    f = fopen(name.c_str(), "wb");
    check(f && fwrite(text.data(), 1, text.size(), f) == text.size() && fclose(f) == 0, "cannot write input");
    Settings s = Settings::defaults();
    loadSettings(name.c_str(), s);
    return 0;
}
