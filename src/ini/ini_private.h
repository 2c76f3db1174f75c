#pragma once
// Insides of the INI module, shared by ini.cpp, headings.cpp and keys.cpp.

#include "ini/ini.h"

#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

struct ini_t;
bool ini_namesEqual(const ini_t* ini, std::string_view a, std::string_view b);

// Names to entries through chains threaded in the entries themselves. The
// table doubles as it fills, so a lookup stays short however many names a
// file holds, and an empty one costs no more than its members.
template <typename T>
class NameIndex {
public:
    T* find(const ini_t* ini, std::string_view name, uint32_t hash) const
    {
        if (buckets_.empty())
            return nullptr;
        for (T* e = buckets_[hash & (buckets_.size() - 1)]; e; e = e->bucketNext)
            if (e->hash == hash && ini_namesEqual(ini, e->name, name))
                return e;
        return nullptr;
    }

    void insert(T* e)
    {
        if (count_ >= buckets_.size())
            grow();
        link(e);
        ++count_;
    }

    void erase(T* e)
    {
        (e->bucketPrev ? e->bucketPrev->bucketNext : buckets_[e->hash & (buckets_.size() - 1)]) = e->bucketNext;
        if (e->bucketNext)
            e->bucketNext->bucketPrev = e->bucketPrev;
        --count_;
    }

private:
    void link(T* e)
    {
        T*& head = buckets_[e->hash & (buckets_.size() - 1)];
        e->bucketPrev = nullptr;
        e->bucketNext = head;
        if (head)
            head->bucketPrev = e;
        head = e;
    }

    // Throws std::bad_alloc only when there is no table yet; a table that
    // cannot grow stays as it is and its chains get longer.
    void grow()
    {
        std::vector<T*> bigger;
        try {
            bigger.assign(buckets_.empty() ? 8 : buckets_.size() * 2, nullptr);
        } catch (const std::bad_alloc&) {
            if (buckets_.empty())
                throw;
            return;
        }
        bigger.swap(buckets_);
        for (T* head : bigger) {
            while (head) {
                T* next = head->bucketNext;
                link(head);
                head = next;
            }
        }
    }

    std::vector<T*> buckets_;  // a power of two long, or empty
    size_t count_ = 0;
};

struct key_tag {
    std::string name;
    uint32_t offset = 0;  // of the value in the working copy
    uint32_t length = 0;  // raw bytes, trimmed when read
    key_tag* next = nullptr;
    key_tag* prev = nullptr;
    uint32_t hash = 0;
    key_tag* bucketNext = nullptr;
    key_tag* bucketPrev = nullptr;
};

struct section_tag {
    std::string name;  // empty for the nameless heading
    key_tag* first = nullptr;
    key_tag* last = nullptr;
    key_tag* selected = nullptr;
    section_tag* next = nullptr;
    section_tag* prev = nullptr;
    uint32_t hash = 0;
    NameIndex<key_tag> keys;
    section_tag* bucketNext = nullptr;
    section_tag* bucketPrev = nullptr;
};

enum class IniMode { ReadOnly, Create, Update };

struct ini_t {
    std::string fileName;
    // The file as read (up to a 0x1A), with every write appended. Offsets of
    // values point into it, so they stay equal to offsets in the file.
    std::string work;
    std::string comment;
    IniMode mode = IniMode::ReadOnly;
    bool modified = false;      // something to write back
    bool everModified = false;  // decides whether a backup is kept
    bool created = false;
    bool backup = false;
    bool caseSensitive = false;

    section_tag* first = nullptr;
    section_tag* last = nullptr;
    section_tag* selected = nullptr;
    NameIndex<section_tag> headings;
    bool hasLastAppended = false;
    std::string lastAppended;  // heading whose line a write appended last

    // Names looked for and not found; never linked into the lists.
    section_tag pendingHeading;
    key_tag pendingKey;

    // List mode.
    std::string delimiters;
    std::vector<std::string> list;
    size_t listNext = 0;
    const key_tag* listKey = nullptr;
    uint32_t listOffset = 0;
    uint32_t listLength = 0;
};

// Working copies and offsets are 32 bits wide. Tests lower this.
extern uint64_t ini_maxFileSize;

bool ini_isBlank(unsigned char c);
std::string_view ini_trim(std::string_view s);
uint32_t ini_hashName(const ini_t* ini, std::string_view name);
[[noreturn]] void ini_outOfMemory(const char* function, const char* file);

// headings.cpp
section_tag* ini_lookupHeading(ini_t* ini, std::string_view name);
section_tag* __ini_faddHeading(ini_t* ini, uint32_t nameOffset, uint32_t nameLength);
void ini_deleteHeading(ini_t* ini, section_tag* heading);
void ini_deleteAllHeadings(ini_t* ini);

// keys.cpp
key_tag* ini_lookupKey(ini_t* ini, section_tag* heading, std::string_view name);
key_tag* __ini_faddKey(ini_t* ini, section_tag* heading, uint32_t nameOffset, uint32_t nameLength,
                       uint32_t valueOffset);
void ini_deleteKey(ini_t* ini, section_tag* heading, key_tag* key);
void ini_deleteAllKeys(ini_t* ini, section_tag* heading);
