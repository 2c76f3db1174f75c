// The key list of one heading: file order plus an index by name.

#include "ini/ini_private.h"

#include <new>

key_tag* ini_lookupKey(ini_t* ini, section_tag* heading, std::string_view name)
{
    return heading->keys.find(ini, name, ini_hashName(ini, name));
}

key_tag* __ini_faddKey(ini_t* ini, section_tag* heading, uint32_t nameOffset, uint32_t nameLength,
                       uint32_t valueOffset)
{
    const std::string_view name = ini_trim(std::string_view(ini->work).substr(nameOffset, nameLength));
    key_tag* key = ini_lookupKey(ini, heading, name);
    const bool isNew = !key;
    try {
        if (!isNew) {
            // Same key again: it keeps its place, the newest text wins.
            key->name = name;
        } else {
            key = new key_tag;
            key->name = name;
            key->hash = ini_hashName(ini, name);
            heading->keys.insert(key);
        }
    } catch (const std::bad_alloc&) {
        ini_outOfMemory(__func__, "keys");
    }
    if (isNew) {
        key->prev = heading->last;
        if (heading->last)
            heading->last->next = key;
        else
            heading->first = key;
        heading->last = key;
    }
    key->offset = valueOffset;
    key->length = 0;
    heading->selected = key;
    return key;
}

void ini_deleteKey(ini_t* ini, section_tag* heading, key_tag* key)
{
    (key->prev ? key->prev->next : heading->first) = key->next;
    (key->next ? key->next->prev : heading->last) = key->prev;
    heading->keys.erase(key);
    if (heading->selected == key)
        heading->selected = nullptr;
    if (ini->listKey == key)
        ini->listKey = nullptr;
    delete key;
}

void ini_deleteAllKeys(ini_t* ini, section_tag* heading)
{
    while (heading->first)
        ini_deleteKey(ini, heading, heading->first);
}
