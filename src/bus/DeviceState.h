#pragma once
// The bytes of a device's saved state: little-endian numbers and byte runs,
// read back in the order they were written.

#include <cstddef>
#include <cstdint>
#include <vector>

class StateWriter {
public:
    void put8(uint8_t v) { bytes.push_back(v); }
    void put16(uint16_t v) { putNumber(v, 2); }
    void put32(uint32_t v) { putNumber(v, 4); }
    void put64(uint64_t v) { putNumber(v, 8); }
    void putBytes(const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); }

    std::vector<uint8_t> bytes;

private:
    void putNumber(uint64_t v, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
};

// Reads past the end give 0 and leave the reader failed, so a loader may
// read a whole record and check once.
class StateReader {
public:
    StateReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t get8() { return uint8_t(getNumber(1)); }
    uint16_t get16() { return uint16_t(getNumber(2)); }
    uint32_t get32() { return uint32_t(getNumber(4)); }
    uint64_t get64() { return getNumber(8); }
    // Copies size bytes, or none when fewer are left.
    void getBytes(uint8_t* out, size_t size)
    {
        if (!take(size))
            return;
        for (size_t i = 0; i < size; ++i)
            out[i] = data_[pos_ - size + i];
    }
    // A value of limit or more fails the reader.
    uint32_t get32Below(uint32_t limit)
    {
        const uint32_t v = get32();
        if (v >= limit)
            failed_ = true;
        return v;
    }

    bool failed() const { return failed_; }
    // Everything read, nothing left over.
    bool finished() const { return !failed_ && pos_ == size_; }

private:
    bool take(size_t size)
    {
        if (failed_ || size > size_ - pos_) {
            failed_ = true;
            return false;
        }
        pos_ += size;
        return true;
    }
    uint64_t getNumber(int size)
    {
        if (!take(size_t(size)))
            return 0;
        uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v |= uint64_t(data_[pos_ - size + i]) << (8 * i);
        return v;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};
