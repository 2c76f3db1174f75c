#pragma once
// The bytes of a device's saved state: little-endian numbers and byte runs,
// read back in the order they were written.
//
// A device whose record is a list of fields describes it once, for both
// directions, with a template over the writer or the reader:
//
//     template <class Self, class IO> static void describe(Self& self, IO& io)
//     {
//         io.u8(self.a);
//         io.u32(self.b);
//         io.since(2).u16(self.c, 7);  // added in version 2; 7 in older records
//         io.check(self.a < 4);        // a reader fails on an impossible value
//     }
//
// Each record carries the version of the device that wrote it (the device's
// stateVersion); a field added later goes in with since(), so a newer build
// reads every older record, the field taking its default.

#include <cstddef>
#include <cstdint>
#include <vector>

class StateWriter {
public:
    static constexpr bool Reading = false;

    void put8(uint8_t v) { bytes.push_back(v); }
    void put16(uint16_t v) { putNumber(v, 2); }
    void put32(uint32_t v) { putNumber(v, 4); }
    void put64(uint64_t v) { putNumber(v, 8); }
    void putBytes(const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); }

    // The fields of describe: any number or bool, stored in the width named.
    template <class T> void u8(const T& v) { put8(uint8_t(v)); }
    template <class T> void u16(const T& v) { put16(uint16_t(v)); }
    template <class T> void u32(const T& v) { put32(uint32_t(v)); }
    template <class T> void u64(const T& v) { put64(uint64_t(v)); }
    void raw(const uint8_t* data, size_t size) { putBytes(data, size); }
    // A writer writes every field of its own version; defaults are for readers.
    StateWriter& since(int) { return *this; }
    template <class T, class D> void u8(const T& v, D) { u8(v); }
    template <class T, class D> void u16(const T& v, D) { u16(v); }
    template <class T, class D> void u32(const T& v, D) { u32(v); }
    template <class T, class D> void u64(const T& v, D) { u64(v); }
    // Records of earlier builds that ended before the fields after this:
    // a writer always has them.
    bool more() const { return true; }
    void check(bool) {}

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
    static constexpr bool Reading = true;
    // The version of a record written by this very build: every field there.
    static constexpr int Latest = 0x7FFF;

    StateReader(const uint8_t* data, size_t size, int version = Latest)
        : data_(data), size_(size), version_(version)
    {
    }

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

    template <class T> void u8(T& v) { v = T(get8()); }
    template <class T> void u16(T& v) { v = T(get16()); }
    template <class T> void u32(T& v) { v = T(get32()); }
    template <class T> void u64(T& v) { v = T(get64()); }
    void raw(uint8_t* data, size_t size) { getBytes(data, size); }

    // The fields a version added: read from a record of that version or
    // later, their defaults in an older one.
    class Since {
    public:
        template <class T, class D> void u8(T& v, D d) { present_ ? in_.u8(v) : void(v = T(d)); }
        template <class T, class D> void u16(T& v, D d) { present_ ? in_.u16(v) : void(v = T(d)); }
        template <class T, class D> void u32(T& v, D d) { present_ ? in_.u32(v) : void(v = T(d)); }
        template <class T, class D> void u64(T& v, D d) { present_ ? in_.u64(v) : void(v = T(d)); }

    private:
        friend class StateReader;
        Since(StateReader& in, bool present) : in_(in), present_(present) {}
        StateReader& in_;
        bool present_;
    };
    Since since(int version) { return Since(*this, version_ >= version); }
    // Something left to read: a record of an earlier build may end early.
    bool more() const { return !failed_ && pos_ < size_; }
    // An impossible value fails the reader.
    void check(bool ok) { failed_ = failed_ || !ok; }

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
    int version_;
    size_t pos_ = 0;
    bool failed_ = false;
};
