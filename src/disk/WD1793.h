#pragma once
// The WD1793 floppy controller: its registers, the mechanics of the four
// drives it moves (head position, motor), and the command state machine
// that searches, reads and writes the tracks of a disk model.
//
// It has no clock of its own: advance() catches the state machine up with
// the emulated time, which the interface does before every register access,
// so the controller costs nothing while its registers are left alone. Every
// step is timed in T-states derived from the frame length: 50 frames a
// second, a track's bytes in about a fifth of a second (its byte time is a
// whole number of T-states).

#include <cstdint>

#include "bus/Clock.h"
#include "disk/DiskModel.h"

class StateReader;
class StateWriter;

class WD1793 {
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

    // The request lines, at the bits where the interface's port #FF reads them.
    static constexpr uint8_t Intrq = 0x80;
    static constexpr uint8_t Drq = 0x40;

    // The status register. Several bits mean one thing after a Type I
    // command and another after a transfer.
    struct Status {
        static constexpr uint8_t Busy = 0x01;
        static constexpr uint8_t Index = 0x02;  // Type I
        static constexpr uint8_t Drq = 0x02;
        static constexpr uint8_t Track0 = 0x04;  // Type I
        static constexpr uint8_t LostData = 0x04;
        static constexpr uint8_t CrcError = 0x08;
        static constexpr uint8_t SeekError = 0x10;  // Type I
        static constexpr uint8_t RecordNotFound = 0x10;
        static constexpr uint8_t HeadLoaded = 0x20;  // Type I
        static constexpr uint8_t RecordType = 0x20;  // Read Sector met a deleted data mark
        static constexpr uint8_t WriteProtect = 0x40;
        static constexpr uint8_t NotReady = 0x80;
    };

    // Which ID fields searchId takes.
    static constexpr int AnyId = 0;
    static constexpr int ThisSector = 1;  // track and sector registers, good CRC
    static constexpr int ThisSectorAndSide = 2;  // the head byte too
    static constexpr int ThisTrack = 3;  // the track register alone, good CRC

    // Works on disks' tracks, which must outlive the controller.
    explicit WD1793(DiskModel& disks) : disks_(disks) {}
    WD1793(const WD1793&) = delete;
    WD1793& operator=(const WD1793&) = delete;

    void setClock(const Clock& clock) { clock_ = clock; }
    uint64_t now() const { return clock_.now(); }

    // Brings the state machine up to now().
    void advance();

    // Registers, heads, motors and the command under way, both ways (see
    // bus/DeviceState.h); the disks are their files'. Its owner's record
    // holds it.
    template <class Self, class IO>
    static void describe(Self& self, IO& io);

    // The registers as the processor reaches them.
    uint8_t readStatus()
    {
        requests &= uint8_t(~Intrq);
        return status;
    }
    uint8_t readData()
    {
        takeDrq();
        return dataReg;
    }
    void writeData(uint8_t v)
    {
        dataReg = v;
        takeDrq();
    }
    void writeCommand(uint8_t v);

    // The drive and side lines and the head-load line (which lets the motors
    // stop after their run-on).
    void select(int newDrive, int newSide, bool headLoad)
    {
        drive = newDrive;
        side = newSide;
        headLoad_ = headLoad;
    }
    // The reset line: the command stops and the selected drive's motor too.
    void masterReset();

    // Looks for the next ID field to pass under the head from the position
    // that eventTime gives, by one of the modes above; with withData the
    // data field after it is wanted too. Leaves the transfer set up for the
    // field found, or the command bound for NotFound.
    bool searchId(int mode, bool withData);

    // A read is handing bytes over: the ones left of its field go to put at
    // once, a byte the processor has not taken yet first. False, doing
    // nothing, when no read is under way.
    template <typename Put>
    bool readRestAtOnce(Put put)
    {
        if (state != ReadNext && !(state == Wait && nextState == ReadNext))
            return false;
        selectOwnTrack();
        readLed = 20;
        if (drqPending()) {
            put(dataReg);
            takeDrq();
        }
        for (; count > 0; --count)
            put(nextByte());
        return true;
    }
    // A sector write waits for a byte: all but the last of the field's bytes
    // still to come are taken from get at once. The last one comes through
    // the data register, so that the sector ends with its CRC as usual.
    // False, doing nothing, when no sector write is under way or only its
    // last byte is left.
    template <typename Get>
    bool writeAllButLastAtOnce(Get get)
    {
        if (!drqPending() || count <= 1 || (state != WriteNext && !(state == Wait && nextState == WriteNext)))
            return false;
        selectOwnTrack();
        writeLed = 20;
        for (; count > 1; --count)
            storeByte(transferPtr++, get());
        return true;
    }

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
    // Drawings left of the interface's activity indicators.
    int readLed = 0;
    int writeLed = 0;
    int seekLed = 0;

private:
    void startTypeI(uint8_t v, uint64_t t);
    void startTransfer(uint8_t v, uint64_t t);
    void runStates(uint64_t t);
    // A state of its kind of command; false while it waits for the processor.
    void runTypeI();
    bool runRead(uint64_t t);
    bool runWriteSector(uint64_t t);
    bool runWriteTrack(uint64_t t);
    bool stepHead();
    void toVerify();
    void endRead();
    void endWrite();
    // Ends the command with the status bits given.
    void fail(uint8_t statusBits)
    {
        status |= statusBits;
        state = Idle;
    }
    [[noreturn]] void wrongState() const;

    // The controller's track under the selected drive's head; the file code
    // may have made another one current since.
    void selectOwnTrack();
    const CurrentTrack& track() const { return disks_.currentTrack; }
    uint32_t byteTime() const;
    // One turn of the disk: the track's bytes at their byte time. The index
    // pulse and the head's place over the track both count it.
    uint64_t revolution() const;
    uint64_t nextIndex() const;
    bool delaysHonoured() const;
    // The processor has yet to move the data register's byte and may still
    // do so in time.
    bool waitingForCpu(uint64_t t) const;
    void raiseDrq()
    {
        requests |= Drq;
        status |= Status::Drq;
    }
    // DRQ for the next byte, due `bytes` byte times on; then `next` deals
    // with it.
    void requestByte(State next, uint32_t bytes = 1);
    bool drqPending() const { return (requests & Drq) != 0; }
    // The processor moved the data register's byte.
    void takeDrq()
    {
        requests &= uint8_t(~Drq);
        status &= uint8_t(~Status::Drq);
        cpuTransfers_ = true;
    }
    // Reads 0 where the current track has no byte.
    uint8_t trackByte(uint32_t i) const;
    uint8_t nextByte() { return trackByte(transferPtr++); }
    // Stores nothing where the current track has no byte.
    void storeByte(uint32_t i, uint8_t value, bool mark = false);
    // Whether the two bytes after the length bytes from `from` hold their CRC.
    bool crcMatches(uint32_t from, uint32_t length) const;

    // Times in T-states, from the frame length: a frame is 20 ms.
    uint64_t tpf() const { return disks_.ticksPerFrame; }
    uint64_t millisecond() const { return tpf() * 50 / 1000; }
    uint64_t indexPulse() const { return tpf() * 200 / 1000; }
    uint64_t motorRunOn() const { return tpf() * 100; }
    // The head settles this long after the last step before a verify reads an
    // ID: 15 ms at 2 MHz, doubled at the 1 MHz that Beta Disk clocks the chip
    // with (its step rates are the doubled ones too).
    uint64_t headSettling() const { return 30 * millisecond(); }

    DiskModel& disks_;
    Clock clock_;
    bool headLoad_ = false;
    uint32_t lastByteTime_ = 0;  // of the last track that had bytes
    bool cpuTransfers_ = false;  // the processor has moved a byte of this command
};
