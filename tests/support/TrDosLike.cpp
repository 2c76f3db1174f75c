#include "support/TrDosLike.h"

#include "support/Z80Code.h"

namespace support {

namespace {

// The controller's ports.
constexpr uint8_t Command = 0x1F, Track = 0x3F, Sector = 0x5F, Data = 0x7F, System = 0xFF;

void jobRunner(Z80Code& z)
{
    z.label("run")  // IX: the job
        ({0xDD, 0x7E, 0x00})  // LD A,(IX+0)
        ({0xB7})  // OR A
        .rel(0x28, "init")  // JR Z,init
        ({0xFE, 0x03})  // CP 3
        .rel(0x38, "transfer")  // JR C,transfer
        ({0xC9});  // RET

    z.label("init")({0xAF})  // XOR A
        ({0xD3, System})  // OUT (#FF),A: reset
        ({0x3E, 0x3C})  // LD A,#3C: drive A, side 0, head load
        ({0xD3, System})  // OUT (#FF),A
        ({0x3E, 0x08})  // LD A,#08: Restore, 6 ms
        .abs({0xCD}, "command")  // CALL command
        ({0xDD, 0x77, 0x06})  // LD (IX+6),A
        ({0xC9});  // RET

    // A command, then its end; A: the status.
    z.label("command")({0xD3, Command})  // OUT (#1F),A
        .label("commandWait")({0xDB, System})  // IN A,(#FF)
        ({0xE6, 0x80})  // AND #80: INTRQ
        .rel(0x28, "commandWait")  // JR Z,commandWait
        ({0xDB, Command})  // IN A,(#1F)
        ({0xC9});  // RET

    // Before a run TR-DOS finds the head: a Seek to the track register's
    // cylinder whose rate bits it takes from B, which holds the count, so
    // that larger counts make other commands of it (Step In, Step Out,
    // Read Sector, Write Sector, Write Track), none of whose bytes it moves;
    // then Read Address, whose cylinder goes to the track register.
    z.label("transfer")({0xDD, 0x46, 0x03})  // LD B,(IX+3): the count
        ({0xDB, Track})  // IN A,(#3F)
        ({0xD3, Data})  // OUT (#7F),A
        ({0x78})  // LD A,B
        ({0xF6, 0x18})  // OR #18
        ({0xE6, 0xFC})  // AND #FC
        .abs({0xCD}, "command")  // CALL command
        ({0x3E, 0xC0})  // LD A,#C0: Read Address
        ({0xD3, Command})  // OUT (#1F),A
        ({0x0E, 0x00})  // LD C,0
        .label("idFirst")({0xDB, System})  // IN A,(#FF)
        ({0xE6, 0xC0})  // AND #C0
        .rel(0x28, "idFirst")  // JR Z,idFirst
        .abs({0xFA}, "idEnd")  // JP M,idEnd
        ({0xDB, Data})  // IN A,(#7F): the cylinder
        ({0x4F})  // LD C,A
        .label("idRest")({0xDB, System})  // IN A,(#FF)
        ({0xE6, 0xC0})  // AND #C0
        .rel(0x28, "idRest")  // JR Z,idRest
        .abs({0xFA}, "idEnd")  // JP M,idEnd
        ({0xDB, Data})  // IN A,(#7F)
        .rel(0x18, "idRest")  // JR idRest
        .label("idEnd")({0xDB, Command})  // IN A,(#1F)
        ({0xDD, 0x77, 0x06})  // LD (IX+6),A
        ({0xE6, 0x10})  // AND #10: no ID
        ({0xC0})  // RET NZ
        ({0x79})  // LD A,C
        ({0xD3, Track})  // OUT (#3F),A
        ({0xDD, 0x56, 0x01})  // LD D,(IX+1): logical track
        ({0xDD, 0x5E, 0x02})  // LD E,(IX+2): sector
        ({0xDD, 0x6E, 0x04})  // LD L,(IX+4)
        ({0xDD, 0x66, 0x05})  // LD H,(IX+5)
        .label("next")({0x7A})  // LD A,D
        ({0xE6, 0x01})  // AND 1
        ({0x3E, 0x3C})  // LD A,#3C: side 0
        .rel(0x28, "sideSet")  // JR Z,sideSet
        ({0x3E, 0x2C})  // LD A,#2C: side 1
        .label("sideSet")({0xD3, System})  // OUT (#FF),A
        ({0x7A})  // LD A,D
        ({0xCB, 0x3F})  // SRL A: the cylinder
        ({0x4F})  // LD C,A
        ({0xDB, Track})  // IN A,(#3F)
        ({0xB9})  // CP C
        .rel(0x28, "onTrack")  // JR Z,onTrack
        ({0x79})  // LD A,C
        ({0xD3, Data})  // OUT (#7F),A
        ({0x3E, 0x18})  // LD A,#18: Seek, 6 ms
        .abs({0xCD}, "command")  // CALL command
        ({0x0E, 0x10})  // LD C,16: let the head settle
        .abs({0xCD}, "delay")  // CALL delay
        .label("onTrack")({0x7B})  // LD A,E
        ({0xD3, Sector})  // OUT (#5F),A
        ({0x0E, Data})  // LD C,#7F
        ({0xDD, 0x7E, 0x00})  // LD A,(IX+0)
        ({0xFE, 0x02})  // CP 2
        .rel(0x28, "write")  // JR Z,write
        ({0x3E, 0x80})  // LD A,#80: Read Sector
        ({0xD3, Command})  // OUT (#1F),A
        ({0xCD, 0xE5, 0x3F})  // CALL #3FE5
        .rel(0x18, "sectorDone")  // JR sectorDone
        .label("write")({0x3E, 0xA0})  // LD A,#A0: Write Sector
        ({0xD3, Command})  // OUT (#1F),A
        ({0xCD, 0xCA, 0x3F})  // CALL #3FCA
        .label("sectorDone")({0xDB, Command})  // IN A,(#1F)
        ({0xDD, 0x77, 0x06})  // LD (IX+6),A
        ({0xE6, 0xDC})  // AND #DC: not ready, protected, not found, CRC, lost data
        ({0xC0})  // RET NZ
        ({0x1C})  // INC E
        ({0x7B})  // LD A,E
        ({0xFE, 17})  // CP 17
        .rel(0x38, "sameTrack")  // JR C,sameTrack
        ({0x1E, 0x01})  // LD E,1
        ({0x14})  // INC D
        .label("sameTrack")({0xDD, 0x35, 0x03})  // DEC (IX+3)
        .rel(0x20, "next")  // JR NZ,next
        ({0xC9});  // RET
}

void loadFirstFile(Z80Code& z)
{
    // The job block and the catalogue go to RAM that BASIC leaves alone.
    constexpr uint16_t job = 0x8000, catalogue = 0x8100;
    auto setJob = [&](uint8_t function, uint8_t track, uint8_t sector, uint8_t count, uint16_t address) {
        z({0xDD, 0x36, 0x00, function})({0xDD, 0x36, 0x01, track})({0xDD, 0x36, 0x02, sector})(
            {0xDD, 0x36, 0x03, count})({0xDD, 0x36, 0x04, uint8_t(address)})({0xDD, 0x36, 0x05, uint8_t(address >> 8)});
    };
    z.label("boot")({0xF3})  // DI
        ({0xDD, 0x21, uint8_t(job), uint8_t(job >> 8)});  // LD IX,job
    setJob(0, 0, 0, 0, 0);
    z.abs({0xCD}, "run");
    setJob(1, 0, 1, 1, catalogue);
    z.abs({0xCD}, "run");
    // The first entry: sectors at 13, first sector (from 0) at 14, track at 15, start at 9.
    auto copy = [&](uint16_t from, uint8_t toIx, bool plusOne) {
        z({0x3A, uint8_t(from), uint8_t(from >> 8)});  // LD A,(from)
        if (plusOne)
            z({0x3C});  // INC A
        z({0xDD, 0x77, toIx});  // LD (IX+to),A
    };
    copy(catalogue + 13, 3, false);
    copy(catalogue + 14, 2, true);
    copy(catalogue + 15, 1, false);
    copy(catalogue + 9, 4, false);
    copy(catalogue + 10, 5, false);
    z.abs({0xCD}, "run")  // CALL run
        .label("end")({0x76})  // HALT
        .rel(0x18, "end");  // JR end
}

}  // namespace

std::vector<uint8_t> trDosLikeRom(TrDosEntry entry)
{
    Z80Code z;
    z.org(0x0100);
    jobRunner(z);
    if (entry == TrDosEntry::LoadFirstFile)
        loadFirstFile(z);
    z.org(0x3D00).abs({0xC3}, entry == TrDosEntry::Jobs ? "run" : "boot");

    // The delay loop: C times 256 turns. The trap at 0x3E01 makes it one.
    z.org(0x3E00).label("delay")({0xAF})  // XOR A
        .label("turn")({0x3D})  // DEC A (0x3E01)
        .rel(0x20, "turn")  // JR NZ,turn
        ({0x0D})  // DEC C
        .rel(0x20, "delay")  // JR NZ,delay
        ({0xC9});  // RET

    // The sector loops: wait for DRQ or INTRQ, leave on INTRQ, else move a
    // byte through port C and wait again.
    z.org(0x3FCA).label("writeLoop")({0xDB, System})  // IN A,(#FF)
        ({0xE6, 0xC0})  // AND #C0
        .rel(0x28, "writeLoop")  // JR Z,writeLoop
        ({0xF8})  // RET M
        ({0xED, 0xA3})  // OUTI (0x3FD1)
        .rel(0x18, "writeLoop");  // JR writeLoop
    z.org(0x3FE5).label("readLoop")({0xDB, System})  // IN A,(#FF)
        ({0xE6, 0xC0})  // AND #C0
        .rel(0x28, "readLoop")  // JR Z,readLoop
        ({0xF8})  // RET M
        ({0xED, 0xA2})  // INI (0x3FEC)
        .rel(0x18, "readLoop");  // JR readLoop
    return z.image(0, 0x4000);
}

std::vector<uint8_t> jobCaller(const std::vector<DiskJob>& jobs)
{
    Z80Code z;
    for (size_t k = 0; k < jobs.size(); ++k) {
        const DiskJob& j = jobs[k];
        z.org(jobAddress(int(k)))({j.function, j.track, j.sector, j.count, uint8_t(j.address), uint8_t(j.address >> 8), 0xFF});
    }
    z.org(JobCallerAt)({0xF3})  // DI
        ({0x31, 0x00, 0x7F});  // LD SP,#7F00
    for (size_t k = 0; k < jobs.size(); ++k) {
        const uint16_t at = jobAddress(int(k));
        z({0xDD, 0x21, uint8_t(at), uint8_t(at >> 8)})  // LD IX,job
            ({0xCD, 0x00, 0x3D});  // CALL #3D00
    }
    z.label("end")({0x76})  // HALT
        .rel(0x18, "end");  // JR end
    return z.image(JobAreaAt, size_t(z.pc() - JobAreaAt));
}

}  // namespace support
