#include "z80/Disassembler.h"

#include <algorithm>
#include <cstdio>

#include "devices/Memory.h"

namespace disasm {

namespace {

// One pattern: the first count bytes after the prefixes, masked, equal the
// pattern. Templates are literal text but for the codes in braces.
struct Entry {
    unsigned count;
    uint8_t pattern[2];
    uint8_t mask[2];
    const char* text;
};

// Order matters: the first entry that matches wins.
constexpr Entry table[] = {
    {2, {0xED, 0x70}, {0xFF, 0xFF}, "in (c)"},
    {2, {0xED, 0x71}, {0xFF, 0xFF}, "out (c),0"},
    {2, {0xED, 0x40}, {0xFF, 0xC7}, "in {r},(c)"},
    {2, {0xED, 0x41}, {0xFF, 0xC7}, "out (c),{r}"},
    {1, {0xCB}, {0xFF}, "{cb}"},
    {1, {0x00}, {0xFF}, "nop"},
    {1, {0x08}, {0xFF}, "ex af,af'"},
    {1, {0x02}, {0xFF}, "{ld}(bc),a"},
    {1, {0x12}, {0xFF}, "{ld}(de),a"},
    {1, {0x0A}, {0xFF}, "{ld}a,(bc)"},
    {1, {0x1A}, {0xFF}, "{ld}a,(de)"},
    {1, {0x03}, {0xCF}, "inc {rp}"},
    {1, {0x0B}, {0xCF}, "dec {rp}"},
    {1, {0x04}, {0xC7}, "inc {r}"},
    {1, {0x05}, {0xC7}, "dec {r}"},
    {1, {0x07}, {0xFF}, "rlca"},
    {1, {0x17}, {0xFF}, "rla"},
    {1, {0x27}, {0xFF}, "daa"},
    {1, {0x37}, {0xFF}, "scf"},
    {1, {0x0F}, {0xFF}, "rrca"},
    {1, {0x1F}, {0xFF}, "rra"},
    {1, {0x2F}, {0xFF}, "cpl"},
    {1, {0x3F}, {0xFF}, "ccf"},
    {1, {0x00}, {0xC7}, "{jr}{e}"},
    {1, {0x09}, {0xCF}, "add {hl},{rp}"},
    {1, {0x32}, {0xFF}, "{ld}({nn}),a"},
    {1, {0x3A}, {0xFF}, "{ld}a,({nn})"},
    {1, {0x22}, {0xFF}, "{ld}({nn}),{hl}"},
    {1, {0x2A}, {0xFF}, "{ld}{hl},({nn})"},
    {1, {0x76}, {0xFF}, "halt"},
    {1, {0x40}, {0xC0}, "{ld}{dst},{src}"},
    {1, {0x80}, {0xC0}, "{alu} {r0}"},
    {1, {0xC0}, {0xC7}, "ret {cc}"},
    {1, {0xC2}, {0xC7}, "jp {cc},{nn}"},
    {1, {0xC4}, {0xC7}, "call {cc},{nn}"},
    {1, {0xC6}, {0xC7}, "{alu} {n}"},
    {1, {0xC1}, {0xCF}, "pop {pp}"},
    {1, {0xC5}, {0xCF}, "push {pp}"},
    {1, {0xC3}, {0xFF}, "jp {nn}"},
    {1, {0xD3}, {0xFF}, "out ({n}),a"},
    {1, {0xE3}, {0xFF}, "ex (sp),{hl}"},
    {1, {0xF3}, {0xFF}, "di"},
    {1, {0xC9}, {0xFF}, "ret"},
    {1, {0xD9}, {0xFF}, "exx"},
    {1, {0xE9}, {0xFF}, "jp ({hl})"},
    {1, {0xF9}, {0xFF}, "{ld}sp,{hl}"},
    {1, {0xDB}, {0xFF}, "in a,({n})"},
    {1, {0xEB}, {0xFF}, "ex de,hl"},
    {1, {0xFB}, {0xFF}, "ei"},
    {1, {0xCD}, {0xFF}, "call {nn}"},
    {1, {0xC7}, {0xFF}, "rst 0"},
    {1, {0xCF}, {0xFF}, "rst 8"},
    {1, {0xD7}, {0xFF}, "rst 10"},
    {1, {0xDF}, {0xFF}, "rst 18"},
    {1, {0xE7}, {0xFF}, "rst 20"},
    {1, {0xEF}, {0xFF}, "rst 28"},
    {1, {0xF7}, {0xFF}, "rst 30"},
    {1, {0xFF}, {0xFF}, "rst 38"},
    {2, {0xED, 0x42}, {0xFF, 0xCF}, "sbc hl,{rp}"},
    {2, {0xED, 0x4A}, {0xFF, 0xCF}, "adc hl,{rp}"},
    {2, {0xED, 0x43}, {0xFF, 0xCF}, "{ld}({nn}),{rp}"},
    {2, {0xED, 0x4B}, {0xFF, 0xCF}, "{ld}{rp},({nn})"},
    {2, {0xED, 0x44}, {0xFF, 0xC7}, "neg"},
    {2, {0xED, 0x45}, {0xFF, 0xCF}, "retn"},
    {2, {0xED, 0x4D}, {0xFF, 0xCF}, "reti"},
    {2, {0xED, 0x46}, {0xFF, 0xDF}, "im 0"},
    {2, {0xED, 0x56}, {0xFF, 0xDF}, "im 1"},
    {2, {0xED, 0x5E}, {0xFF, 0xDF}, "im 2"},
    {2, {0xED, 0x4E}, {0xFF, 0xDF}, "im 0/1"},
    {2, {0xED, 0x47}, {0xFF, 0xFF}, "{ld}i,a"},
    {2, {0xED, 0x57}, {0xFF, 0xFF}, "{ld}a,i"},
    {2, {0xED, 0x67}, {0xFF, 0xFF}, "rrd"},
    {2, {0xED, 0x4F}, {0xFF, 0xFF}, "{ld}r,a"},
    {2, {0xED, 0x5F}, {0xFF, 0xFF}, "{ld}a,r"},
    {2, {0xED, 0x6F}, {0xFF, 0xFF}, "rld"},
    {2, {0xED, 0xA0}, {0xFF, 0xFF}, "ldi"},
    {2, {0xED, 0xA1}, {0xFF, 0xFF}, "cpi"},
    {2, {0xED, 0xA2}, {0xFF, 0xFF}, "ini"},
    {2, {0xED, 0xA3}, {0xFF, 0xFF}, "outi"},
    {2, {0xED, 0xA8}, {0xFF, 0xFF}, "ldd"},
    {2, {0xED, 0xA9}, {0xFF, 0xFF}, "cpd"},
    {2, {0xED, 0xAA}, {0xFF, 0xFF}, "ind"},
    {2, {0xED, 0xAB}, {0xFF, 0xFF}, "outd"},
    {2, {0xED, 0xB0}, {0xFF, 0xFF}, "ldir"},
    {2, {0xED, 0xB1}, {0xFF, 0xFF}, "cpir"},
    {2, {0xED, 0xB2}, {0xFF, 0xFF}, "inir"},
    {2, {0xED, 0xB3}, {0xFF, 0xFF}, "otir"},
    {2, {0xED, 0xB8}, {0xFF, 0xFF}, "lddr"},
    {2, {0xED, 0xB9}, {0xFF, 0xFF}, "cpdr"},
    {2, {0xED, 0xBA}, {0xFF, 0xFF}, "indr"},
    {2, {0xED, 0xBB}, {0xFF, 0xFF}, "otdr"},
    {2, {0xED, 0x00}, {0xFF, 0x00}, "nop*"},
    {1, {0x01}, {0xCF}, "{ld}{rp},{nn}"},
    {1, {0x06}, {0xC7}, "{ld}{r},{n}"},
};

// Indexed by the register set: 0 plain, 1 after DD, 2 after FD.
constexpr const char* registers[3][8] = {
    {"b", "c", "d", "e", "h", "l", "(hl)", "a"},
    {"b", "c", "d", "e", "hx", "lx", "", "a"},
    {"b", "c", "d", "e", "hy", "ly", "", "a"},
};
constexpr const char* pairs[3][4] = {
    {"bc", "de", "hl", "sp"},
    {"bc", "de", "ix", "sp"},
    {"bc", "de", "iy", "sp"},
};
constexpr const char* cbNames[32] = {
    "rlc ",   "rrc ",   "rl ",    "rr ",    "sla ",   "sra ",   "sli ",   "srl ",
    "bit 0,", "bit 1,", "bit 2,", "bit 3,", "bit 4,", "bit 5,", "bit 6,", "bit 7,",
    "res 0,", "res 1,", "res 2,", "res 3,", "res 4,", "res 5,", "res 6,", "res 7,",
    "set 0,", "set 1,", "set 2,", "set 3,", "set 4,", "set 5,", "set 6,", "set 7,",
};
constexpr const char* jrNames[8] = {"", "", "djnz ", "jr ", "jr nz,", "jr z,", "jr nc,", "jr c,"};
constexpr const char* aluNames[8] = {"add", "adc", "sub", "sbc", "and", "xor", "or", "cp"};
constexpr const char* conditions[8] = {"nz", "z", "nc", "c", "po", "pe", "p", "m"};

// Memory full of prefixes still ends somewhere: the run stops one byte short
// of the whole address space, so every instruction has a next one.
constexpr unsigned longestPrefixRun = 0xFFFE;

std::string hex(unsigned value, int digits)
{
    char buf[8];
    snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// Expands one instruction. Offsets count from the first byte, so that a run
// of prefixes may wrap past 0xFFFF.
class Decoder {
public:
    // With form given, numbers become FieldMarks and their bytes are not read.
    Decoder(const ByteReader& read, uint16_t start, Form* form) : read_(read), start_(start), form_(form) {}

    // Returns the length in bytes.
    unsigned run(std::string& text)
    {
        unsigned p = 0;
        while (p < longestPrefixRun && (byte(p) == 0xDD || byte(p) == 0xFD))
            set_ = byte(p++) == 0xDD ? 1 : 2;
        // The processor drops an index prefix before ED: HL stays HL.
        if (byte(p) == 0xED)
            set_ = 0;
        const Entry* entry = match(p);
        if (!entry) {
            text = "???";
            return p + 1;
        }
        opcode_ = entry->count == 2 ? byte(p + 1) : byte(p);
        cursor_ = p + entry->count;
        expand(entry->text);
        text = layout(out_);
        return std::max(cursor_, p + entry->count);
    }

private:
    uint8_t byte(unsigned offset) const { return read_(uint16_t(start_ + offset)); }

    const Entry* match(unsigned p) const
    {
        for (const Entry& e : table) {
            bool all = true;
            for (unsigned i = 0; i < e.count && all; ++i)
                all = (byte(p + i) & e.mask[i]) == e.pattern[i];
            if (all)
                return &e;
        }
        return nullptr;
    }

    // Takes the next operand byte at the cursor.
    uint8_t operand(FieldKind kind, unsigned size)
    {
        const unsigned at = cursor_;
        cursor_ += size;
        if (form_) {
            form_->fields.push_back({kind, at});
            out_ += FieldMark;
            return 0;
        }
        return byte(at);
    }

    void number8() { emit(FieldKind::Byte, 1, [&](unsigned v) { return hex(v, 2); }); }

    void number16()
    {
        const unsigned at = cursor_;
        emit(FieldKind::Word, 2, [&](unsigned) { return hex(unsigned(byte(at) | byte(at + 1) << 8), 4); });
    }

    void target()
    {
        emit(FieldKind::Target, 1, [&](unsigned v) {
            return hex(uint16_t(start_ + cursor_ + int8_t(v)), 4);
        });
    }

    void indexed()
    {
        out_ += set_ == 1 ? "(ix" : "(iy";
        emit(FieldKind::Displacement, 1, [](unsigned v) {
            const int d = int8_t(v);
            return (d < 0 ? "-" : "+") + hex(unsigned(d < 0 ? -d : d), 2);
        });
        out_ += ')';
    }

    // A number of the text: a mark in a form, else its digits.
    template <class Format>
    void emit(FieldKind kind, unsigned size, Format format)
    {
        const uint8_t v = operand(kind, size);
        if (!form_)
            out_ += format(v);
    }

    // Register code 6 under a prefix is the indexed operand.
    void reg(unsigned code)
    {
        if (set_ && code == 6)
            indexed();
        else
            out_ += registers[set_][code];
    }

    void cbGroup()
    {
        if (!set_) {
            const uint8_t op = byte(cursor_++);
            out_ += cbNames[op >> 3];
            out_ += registers[0][op & 7];
            return;
        }
        // DD CB d op: the operation comes after the displacement.
        const uint8_t op = byte(cursor_ + 1);
        out_ += cbNames[op >> 3];
        if ((op & 7) != 6 && (op & 0xC0) != 0x40) {
            out_ += registers[0][op & 7];
            out_ += ',';
        }
        indexed();
        ++cursor_;
    }

    void expand(const char* tmpl)
    {
        const unsigned y = (opcode_ >> 3) & 7, z = opcode_ & 7, pair = (opcode_ >> 4) & 3;
        for (const char* c = tmpl; *c; ++c) {
            if (*c != '{') {
                out_ += *c;
                continue;
            }
            const char* end = c;
            while (*end != '}')
                ++end;
            const std::string code(c + 1, end);
            c = end;
            if (code == "nn") {
                number16();
            } else if (code == "n") {
                number8();
            } else if (code == "e") {
                target();
            } else if (code == "ld") {
                out_ += "ld ";
            } else if (code == "rp") {
                out_ += pairs[set_][pair];
            } else if (code == "pp") {
                out_ += pair == 3 ? "af" : pairs[set_][pair];
            } else if (code == "r") {
                reg(y);
            } else if (code == "r0") {
                reg(z);
            } else if (code == "cb") {
                cbGroup();
            } else if (code == "jr") {
                out_ += jrNames[y];
            } else if (code == "hl") {
                out_ += pairs[set_][2];
            } else if (code == "alu") {
                out_ += aluNames[y];
            } else if (code == "cc") {
                out_ += conditions[y];
            } else if (code == "dst") {
                // With (hl) on the other side, h and l stay themselves.
                if (!set_ || z == 6)
                    out_ += registers[0][y];
                else
                    reg(y);
            } else if (code == "src") {
                if (!set_ || y == 6)
                    out_ += registers[0][z];
                else
                    reg(z);
            }
        }
    }

    // The first word is padded to column 4, with at least one space.
    static std::string layout(const std::string& text)
    {
        const size_t space = text.find(' ');
        if (space == std::string::npos)
            return text;
        std::string word = text.substr(0, space);
        word.append(space < 4 ? 4 - space : 1, ' ');
        return word + text.substr(space + 1);
    }

    const ByteReader& read_;
    const uint16_t start_;
    Form* form_;
    int set_ = 0;
    uint8_t opcode_ = 0;
    unsigned cursor_ = 0;
    std::string out_;
};

ByteReader readerOf(const Memory& memory)
{
    return [&memory](uint16_t a) { return memory.readByte(a); };
}

}  // namespace

uint16_t disassemble(const ByteReader& read, uint16_t address, std::string& text)
{
    return uint16_t(address + Decoder(read, address, nullptr).run(text));
}

uint16_t disassemble(const Memory& memory, uint16_t address, std::string& text)
{
    return disassemble(readerOf(memory), address, text);
}

std::string formatBytes(const Memory& memory, uint16_t address, unsigned length)
{
    std::string text;
    const unsigned first = length > 4 ? length - 3 : 0;
    if (first)
        text = "..";
    for (unsigned i = first; i < length; ++i) {
        if (!text.empty())
            text += ' ';
        text += hex(memory.readByte(uint16_t(address + i)), 2);
    }
    return text;
}

namespace {

// The instruction starts of a forward walk from `from` to address, or none
// when the walk steps over it.
std::vector<uint16_t> walkTo(const ByteReader& read, uint16_t from, uint16_t address)
{
    std::vector<uint16_t> starts;
    std::string text;
    for (uint16_t s = from; s != address;) {
        starts.push_back(s);
        const uint16_t n = disassemble(read, s, text);
        // Distances to address shrink along a walk that reaches it.
        if (uint16_t(address - n) >= uint16_t(address - s))
            return {};
        s = n;
    }
    return starts;
}

}  // namespace

uint16_t previous(const Memory& memory, uint16_t address)
{
    const ByteReader read = readerOf(memory);
    for (int back = 16; back > 0; --back) {
        const std::vector<uint16_t> walk = walkTo(read, uint16_t(address - back), address);
        if (!walk.empty())
            return walk.back();
    }
    // No instruction ends on address: the one that runs over it.
    const uint16_t from = uint16_t(address - 16);
    uint16_t s = from;
    std::string text;
    for (;;) {
        const uint16_t n = disassemble(read, s, text);
        // Distances from the walk's start; each step must move forward.
        const uint16_t dn = uint16_t(n - from), ds = uint16_t(s - from);
        if (dn >= 16 || dn <= ds)
            return s;
        s = n;
    }
}

uint16_t topFor(const Memory& memory, uint16_t address, const std::function<bool(uint16_t)>& wanted)
{
    constexpr int Lines = 5;  // above the cursor line
    uint16_t top = address;
    for (int i = 0; i < Lines; ++i)
        top = previous(memory, top);
    if (!wanted)
        return top;
    const ByteReader read = readerOf(memory);
    const auto score = [&](const std::vector<uint16_t>& walk) {
        if (walk.size() < size_t(Lines))
            return -1;
        return int(std::count_if(walk.end() - Lines, walk.end(), wanted));
    };
    // The line-by-line walk unless another shows more; four bytes an
    // instruction at most, and 16 more to fall in step.
    int best = score(walkTo(read, top, address));
    for (int back = 4 * Lines + 16; back >= Lines; --back) {
        const std::vector<uint16_t> walk = walkTo(read, uint16_t(address - back), address);
        const int s = score(walk);
        if (s > best) {
            best = s;
            top = walk[walk.size() - Lines];
        }
    }
    return top;
}

Form formOf(const std::vector<uint8_t>& bytes)
{
    Form form;
    const ByteReader read = [&bytes](uint16_t a) -> uint8_t { return a < bytes.size() ? bytes[a] : 0; };
    form.length = Decoder(read, 0, &form).run(form.text);
    return form;
}

}  // namespace disasm
