#pragma once
// Z80 machine code written byte by byte, with named places that jumps, calls
// and 16-bit loads can refer to before they are defined. A mistake in the
// code (a name defined twice or never, a jump too far) throws.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace support {

class Z80Code {
public:
    // Code goes on from addr.
    Z80Code& org(uint16_t addr)
    {
        pc_ = addr;
        return *this;
    }
    uint16_t pc() const { return pc_; }

    Z80Code& operator()(std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            put(b);
        return *this;
    }
    Z80Code& label(const std::string& name)
    {
        if (!labels_.emplace(name, pc_).second)
            throw std::logic_error(name + " defined twice");
        return *this;
    }
    // opcode then a relative offset: JR (0x18), JR NZ/Z/NC/C (0x20/0x28/0x30/0x38), DJNZ (0x10).
    Z80Code& rel(uint8_t opcode, const std::string& target)
    {
        put(opcode);
        fixups_.push_back({pc_, target, true});
        put(0);
        return *this;
    }
    // The opcode bytes then the target's address: JP (0xC3), CALL (0xCD),
    // LD HL,nn (0x21), LD IX,nn (0xDD 0x21) ...
    Z80Code& abs(std::initializer_list<uint8_t> opcode, const std::string& target)
    {
        (*this)(opcode);
        fixups_.push_back({pc_, target, false});
        put(0);
        put(0);
        return *this;
    }

    uint16_t address(const std::string& name) const
    {
        const auto it = labels_.find(name);
        if (it == labels_.end())
            throw std::logic_error("no label " + name);
        return it->second;
    }

    // The 64 KB address space with every reference filled in; bytes never
    // written are 0.
    std::vector<uint8_t> memory() const
    {
        std::vector<uint8_t> m(bytes_.begin(), bytes_.end());
        for (const Fixup& f : fixups_) {
            const uint16_t target = address(f.target);
            if (f.relative) {
                const int offset = int(target) - int(uint16_t(f.at + 1));
                if (offset < -128 || offset > 127)
                    throw std::logic_error("jump to " + f.target + " too far");
                m[f.at] = uint8_t(offset);
            } else {
                m[f.at] = uint8_t(target);
                m[uint16_t(f.at + 1)] = uint8_t(target >> 8);
            }
        }
        return m;
    }
    // size bytes from addr.
    std::vector<uint8_t> image(uint16_t addr, size_t size) const
    {
        const std::vector<uint8_t> m = memory();
        return {m.begin() + addr, m.begin() + addr + size};
    }

private:
    struct Fixup {
        uint16_t at;
        std::string target;
        bool relative;
    };
    void put(uint8_t b) { bytes_[pc_++] = b; }

    uint16_t pc_ = 0;
    std::array<uint8_t, 65536> bytes_{};
    std::map<std::string, uint16_t> labels_;
    std::vector<Fixup> fixups_;
};

}  // namespace support
