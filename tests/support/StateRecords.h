#pragma once
// The records of a machine's saved state, taken apart and laid out again:
// as this build saves them (a mark, then each record with its version) or
// as the builds before versions did (no mark, no versions).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct SavedRecord {
    std::string name;
    uint16_t version = 1;
    std::vector<uint8_t> data;
};

// A record as this build saves it: the name's length and bytes, the
// version, the data's length and bytes.
inline void appendRecord(std::vector<uint8_t>& state, const std::string& name, const std::vector<uint8_t>& data,
                         uint16_t version = 1)
{
    state.push_back(uint8_t(name.size()));
    state.insert(state.end(), name.begin(), name.end());
    state.insert(state.end(), {uint8_t(version), uint8_t(version >> 8)});
    for (int k = 0; k < 4; ++k)
        state.push_back(uint8_t(data.size() >> (8 * k)));
    state.insert(state.end(), data.begin(), data.end());
}

// The records of a state as this build saves it.
inline std::vector<SavedRecord> recordsOf(const std::vector<uint8_t>& state)
{
    std::vector<SavedRecord> records;
    size_t at = 2;  // past the mark
    while (at < state.size()) {
        SavedRecord r;
        const size_t nameSize = state[at++];
        r.name.assign(state.begin() + long(at), state.begin() + long(at + nameSize));
        at += nameSize;
        r.version = uint16_t(state[at] | state[at + 1] << 8);
        const size_t size = state[at + 2] | state[at + 3] << 8 | state[at + 4] << 16 | size_t(state[at + 5]) << 24;
        at += 6;
        r.data.assign(state.begin() + long(at), state.begin() + long(at + size));
        at += size;
        records.push_back(std::move(r));
    }
    return records;
}

inline std::vector<uint8_t> versioned(const std::vector<SavedRecord>& records)
{
    std::vector<uint8_t> state = {0x00, 'V'};
    for (const SavedRecord& r : records)
        appendRecord(state, r.name, r.data, r.version);
    return state;
}

inline std::vector<uint8_t> unversioned(const std::vector<SavedRecord>& records)
{
    std::vector<uint8_t> state;
    for (const SavedRecord& r : records) {
        state.push_back(uint8_t(r.name.size()));
        state.insert(state.end(), r.name.begin(), r.name.end());
        for (int k = 0; k < 4; ++k)
            state.push_back(uint8_t(r.data.size() >> (8 * k)));
        state.insert(state.end(), r.data.begin(), r.data.end());
    }
    return state;
}

}  // namespace support
