#pragma once
// Watchpoints: stops when the program reads or writes memory in a range, or
// reads or writes a port. They cost nothing until one is set; from then on
// the frame loop works out, before each instruction, which addresses and
// ports it will touch (z80Accesses) and looks them up in a table of marks,
// so the processor's own memory and port paths stay as they are. An
// instruction whose first byte touches no data is not decoded at all. The
// check is made after the instruction: the machine stops before the next one.
//
// Opcode and operand fetches are not reads here: a read watchpoint on code
// stops when the code is read as data, as a debugger's user expects.

#include <cstdint>
#include <memory>
#include <vector>

#include "machine/Condition.h"
#include "z80/DataOpcodes.h"
#include "z80/Z80Cpu.h"

// One data access of an instruction.
struct Access {
    enum Kind : uint8_t {
        Read = 1,
        Write = 2,
        Port = 4,  // with Read or Write: a port, not memory
    };
    uint16_t address;  // of memory, or the port
    uint8_t kind;
    // Where its value is found: Known (in value), in memory at address
    // before or after the instruction, or in a register (an opcode's
    // register field) after it.
    enum Source : uint8_t { Known, MemoryBefore, MemoryAfter, RegisterAfter, Unknown };
    uint8_t source;
    uint16_t value;  // Known: the byte; RegisterAfter: which register; MemoryBefore/After: where
};

// The data accesses of the instruction at the processor's pc, from its
// registers as they are now: at most MaxAccesses. The cost is a decode of
// the opcode bytes; nothing is changed.
constexpr int MaxAccesses = 4;
int z80Accesses(const Z80Cpu& cpu, Access* out);

// The value an access carried, once the instruction has run; -1 when the
// processor kept it nowhere (the flags-only IN F,(C)).
int accessValue(const Z80Cpu& cpu, const Access& access);

struct Watchpoint {
    int id = 0;  // given by add
    bool port = false;
    uint8_t access = Access::Write;  // Read, Write or both
    // The range, inclusive. A port matches when (port & mask) is in it,
    // so {#FE, #FE, #00FF} is every port with #FE in its low byte.
    uint16_t first = 0;
    uint16_t last = 0;
    uint16_t mask = 0xFFFF;
    Condition condition;  // must hold too, after the instruction
};

// What a watchpoint caught.
struct WatchHit {
    int id;
    bool port;
    uint8_t access;    // Read or Write
    uint16_t address;  // or port
    int value;         // the byte; -1 unknown
};

class Watchpoints {
public:
    // Returns its id (from 1, never reused).
    int add(Watchpoint watchpoint);
    bool remove(int id);
    void clear();
    const std::vector<Watchpoint>& list() const { return list_; }
    const Watchpoint* find(int id) const;

    bool armed() const { return !list_.empty(); }

    // For the frame loop: before the instruction, what it will touch that is
    // watched; after it, whether one of those is a hit, into hit.
    // Inline: most instructions touch registers only and cost one look-up.
    void before(const Z80Cpu& cpu)
    {
        pendingCount_ = 0;
        if (opcodesTouchingData[cpu.memory.readByte(cpu.pc)])
            pend(cpu);
    }
    bool after(const Z80Cpu& cpu, WatchHit& hit) { return pendingCount_ != 0 && afterPending(cpu, hit); }
    // An interrupt's push of pc (sp as it was before), the IM 2 vector read.
    bool interrupt(const Z80Cpu& cpu, uint16_t spBefore, bool vectorRead, WatchHit& hit);

    // The ones that match the access, for callers and tests.
    bool matches(const Watchpoint& w, const Access& a) const;
    // Access::Read and Access::Write of the ones that watch the address (or
    // the port): what the frame loop looks up.
    uint8_t marks(uint16_t address, bool port = false) const;

    // Told when the first one is set, as Breakpoints does.
    void (*onArmed)(void* target) = nullptr;
    void* armedTarget = nullptr;

private:
    // Per address (of memory, or of ports): how many watchpoints watch its
    // reads and its writes, and the Access::Read/Write bits of the counts not
    // zero. A watchpoint that comes or goes counts only its own addresses, so
    // the work does not grow with how many others there are.
    struct Marks {
        uint8_t bits[0x10000];
        uint32_t reads[0x10000];
        uint32_t writes[0x10000];
    };
    // Counts the watchpoint in (step 1) or out (step -1).
    void mark(const Watchpoint& w, int step);
    void pend(const Z80Cpu& cpu);
    bool afterPending(const Z80Cpu& cpu, WatchHit& hit);
    bool hitOf(const Z80Cpu& cpu, const Access* accesses, int count, WatchHit& hit);

    std::vector<Watchpoint> list_;
    int nextId_ = 1;
    // Only while there are watchpoints.
    std::unique_ptr<Marks> memoryMarks_;
    std::unique_ptr<Marks> portMarks_;
    Access pending_[MaxAccesses] = {};
    uint8_t pendingValues_[MaxAccesses] = {};
    int pendingCount_ = 0;
};
