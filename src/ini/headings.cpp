// The heading list of an INI handle: file order plus an index by name.

#include "ini/ini_private.h"

#include <new>

section_tag* ini_lookupHeading(ini_t* ini, std::string_view name)
{
    return ini->headings.find(ini, name, ini_hashName(ini, name));
}

section_tag* __ini_faddHeading(ini_t* ini, uint32_t nameOffset, uint32_t nameLength)
{
    const std::string_view name = ini_trim(std::string_view(ini->work).substr(nameOffset, nameLength));
    section_tag* heading = ini_lookupHeading(ini, name);
    if (!heading) {
        try {
            heading = new section_tag;
            heading->name = name;
            heading->hash = ini_hashName(ini, name);
            ini->headings.insert(heading);
        } catch (const std::bad_alloc&) {
            ini_outOfMemory(__func__, "headings");
        }

        // The nameless heading's keys must come first when written back.
        if (name.empty()) {
            heading->next = ini->first;
            if (ini->first)
                ini->first->prev = heading;
            else
                ini->last = heading;
            ini->first = heading;
        } else {
            heading->prev = ini->last;
            if (ini->last)
                ini->last->next = heading;
            else
                ini->first = heading;
            ini->last = heading;
        }
    }
    ini->selected = heading;
    return heading;
}

void ini_deleteHeading(ini_t* ini, section_tag* heading)
{
    ini_deleteAllKeys(ini, heading);
    (heading->prev ? heading->prev->next : ini->first) = heading->next;
    (heading->next ? heading->next->prev : ini->last) = heading->prev;
    ini->headings.erase(heading);
    if (ini->selected == heading)
        ini->selected = nullptr;
    // A later write under this name must put its heading line out again.
    if (ini->hasLastAppended && ini_namesEqual(ini, ini->lastAppended, heading->name))
        ini->hasLastAppended = false;
    delete heading;
}

void ini_deleteAllHeadings(ini_t* ini)
{
    while (ini->first)
        ini_deleteHeading(ini, ini->first);
}
