#pragma once
// The Beta Disk interface: a WD1793 floppy controller for the four drives of
// the disk model, reached through five ports that answer only while the
// TR-DOS ROM is active, and the traps that shortcut TR-DOS's sector loops.
//
// The controller has no clock of its own: every access to its ports first
// catches its state machine up with the emulated time, so it costs nothing
// while the ports are left alone.

#include <cstdint>

#include "bus/Clock.h"
#include "bus/Device.h"
#include "disk/DiskModel.h"
#include "z80/Z80Cpu.h"

class BetaDisk : public Device, public DiskModel {
public:
    enum State : uint8_t {
        Idle,
        Wait,
        Restore,
        Seek,
        Step,
        Verify,
        ReadFirst,
        ReadSector,
        ReadNext,
        NotFound,
        WriteSector,
        WriteRequest,
        WriteFirst,
        WriteNext,
        WriteTrackFirst,
        WriteTrackNext,
        StepOutToZero,
    };

    // The bits of the request lines as port #FF reads them.
    static constexpr uint8_t Intrq = 0x80;
    static constexpr uint8_t Drq = 0x40;

    BetaDisk() = default;
    // The controller runs on this time; without one it stands at 0.
    void setClock(const Clock& clock) { clock_ = clock; }

    // A machine reset leaves the controller and the drives as they are.
    void reset() override {}
    bool readPort(uint16_t port, uint8_t* value) override;
    bool writePort(uint16_t port, uint8_t value) override;
    void showState(FrameBuffer& gfx, bool running) override;

    // Called before each instruction while the TR-DOS ROM runs with traps on.
    void trap(Z80Cpu& cpu)
    {
        if (cpu.pc == 0x3E01 || cpu.pc == 0x3FEC || cpu.pc == 0x3FD1)
            trapAt(cpu);
    }

    // The emulated time: T-states of the completed frames and of this one.
    uint64_t now() const;

    uint8_t headCylinder[DriveCount] = {};
    uint64_t motorUntil[DriveCount] = {};  // when each drive stops; 0: stopped
    uint64_t eventTime = 0;  // when the present state's wait ends
    uint8_t state = Idle;
    uint8_t command = 0;
    uint8_t dataReg = 0;
    uint8_t trackReg = 0;
    uint8_t sectorReg = 0;
    uint8_t requests = 0;
    uint8_t status = 0;
    uint8_t nextState = Idle;  // entered when a Wait ends
    int drive = 0;
    int side = 0;
    uint32_t stepDelay = 0;  // T-states between the steps of a Type I command
    // Positions in the current track, not addresses: a track that changes
    // or goes under a running command is never touched outside its bytes.
    uint32_t transferPtr = 0;  // the next byte to transfer
    int32_t count = 0;  // bytes left to transfer; steps left of a Restore
    uint32_t crcStart = 0;  // first byte of the field being transferred
    int32_t fieldLength = 0;
    int8_t stepDirection = 0;
    uint8_t systemReg = 0;
    int readLed = 0;  // indicator drawings left
    int writeLed = 0;
    int seekLed = 0;

private:
    void trapAt(Z80Cpu& cpu);

    void writeSystem(uint8_t v);
    void startCommand(uint8_t v);
    void advance();
    void runStates(uint64_t t);
    void stepHead();
    bool searchId(int mode, bool withData);
    void endRead();
    void endWrite();

    // The controller's track under the selected drive's head; the file code
    // may have made another one current since.
    void selectOwnTrack();
    uint32_t byteTime() const;
    // One turn of the disk: the track's bytes at their byte time. The index
    // pulse and the head's place over the track both count it.
    uint64_t revolution() const;
    uint64_t nextIndex() const;
    bool delaysHonoured() const;
    void raiseDrq();
    bool drqPending() const { return (requests & Drq) != 0; }
    // The processor moved the data register's byte.
    void takeDrq()
    {
        requests &= uint8_t(~Drq);
        status &= uint8_t(~0x02);
        cpuTransfers_ = true;
    }
    // Reads 0 where the current track has no byte.
    uint8_t trackByte(uint32_t i) const;
    uint8_t nextByte() { return trackByte(transferPtr++); }
    // Stores nothing where the current track has no byte.
    void storeByte(uint32_t i, uint8_t value, bool mark = false);
    // Whether the two bytes after the length bytes from `from` hold their CRC.
    bool crcMatches(uint32_t from, uint32_t length) const;

    uint32_t lastByteTime_ = 0;  // of the last track that had bytes
    bool cpuTransfers_ = false;  // the processor has moved a byte of this command
    unsigned spinner_ = 0;
    Clock clock_;
};
