#include "disk/WD1793.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bus/DeviceState.h"

namespace {

// A search that meets no ID that will do gives up at this index pulse.
constexpr uint64_t SearchIndexPulses = 5;

// The command register's bits.
namespace cmd {
constexpr uint8_t TypeIIorIII = 0x80;
constexpr uint8_t UpdateTrack = 0x10;  // Type I steps: the track register follows the head
constexpr uint8_t Verify = 0x04;  // Type I: an ID must confirm the cylinder
constexpr uint8_t Multiple = 0x10;  // Read and Write Sector: on to the next sector
constexpr uint8_t CompareSide = 0x02;  // Read and Write Sector
constexpr uint8_t DeletedMark = 0x01;  // Write Sector
}  // namespace cmd

bool isReadSector(uint8_t command)
{
    return (command & 0xE0) == 0x80;
}
bool isWriteSector(uint8_t command)
{
    return (command & 0xE0) == 0xA0;
}
bool isReadAddress(uint8_t command)
{
    return (command & 0xF0) == 0xC0;
}
int sectorSearch(uint8_t command)
{
    return (command & cmd::CompareSide) ? WD1793::ThisSectorAndSide : WD1793::ThisSector;
}

}  // namespace

bool WD1793::delaysHonoured() const
{
    return disks_.options.keepDelays;
}

void WD1793::selectOwnTrack()
{
    disks_.selectTrack(drive, headCylinder[drive], unsigned(side), false);
    if (track().data)
        lastByteTime_ = std::max<uint32_t>(track().byteTime, 1);
}

uint32_t WD1793::byteTime() const
{
    if (lastByteTime_)
        return lastByteTime_;
    // No track with bytes was ever under a head: a standard track's.
    return uint32_t(std::max<uint64_t>(tpf() * 50 / 5 / TrackBytes, 1));
}

uint64_t WD1793::revolution() const
{
    // Without a track under the head the disk still turns as a standard one.
    const uint32_t length = track().data && track().length ? track().length : TrackBytes;
    return uint64_t(length) * byteTime();
}

// The next index pulse after eventTime; a command issued exactly at one
// waits a whole revolution.
uint64_t WD1793::nextIndex() const
{
    const uint64_t r = revolution();
    return eventTime + (r - eventTime % r);
}

// Without delays every wait ends at once, but once the processor has moved
// a byte of a command every later byte waits for it, so no transfer loses
// data. A command whose bytes it never asks for (TR-DOS issues some by
// accident) runs out as it would with delays.
bool WD1793::waitingForCpu(uint64_t t) const
{
    return drqPending() && (t < eventTime || (!delaysHonoured() && cpuTransfers_));
}

void WD1793::requestByte(State next, uint32_t bytes)
{
    requests = Drq;
    status |= Status::Drq;
    eventTime += uint64_t(bytes) * byteTime();
    state = Wait;
    nextState = next;
}

uint8_t WD1793::trackByte(uint32_t i) const
{
    return track().data && i < track().length ? track().data[i] : 0;
}

void WD1793::storeByte(uint32_t i, uint8_t value, bool mark)
{
    if (track().data && i < track().length)
        disks_.currentTrack.put(i, value, mark);
}

bool WD1793::crcMatches(uint32_t from, uint32_t length) const
{
    if (!track().data || uint64_t(from) + length + 2 > track().length)
        return false;
    const uint16_t crc = diskCrc(track().data + from, length);
    return track().data[from + length] == (crc >> 8) && track().data[from + length + 1] == (crc & 0xFF);
}

void WD1793::masterReset()
{
    status = Status::NotReady;
    requests = Intrq;
    motorUntil[drive] = 0;
    state = Idle;
}

void WD1793::writeCommand(uint8_t v)
{
    requests &= uint8_t(~Intrq);
    if ((v & 0xF0) == 0xD0) {
        // Force Interrupt: INTRQ rises at the next access, from Idle.
        state = Idle;
        status &= uint8_t(~Status::Busy);
        return;
    }
    if (status & Status::Busy)
        return;
    const uint64_t t = now();
    command = v;
    eventTime = t;
    status = Status::Busy;
    requests = 0;
    cpuTransfers_ = false;
    if (v & cmd::TypeIIorIII)
        startTransfer(v, t);
    else
        startTypeI(v, t);
}

void WD1793::startTypeI(uint8_t v, uint64_t t)
{
    if (v < 0x10) {
        nextState = Restore;
        count = 256;
        stepDirection = -1;
    } else if (v < 0x20) {
        nextState = Seek;
        stepDirection = trackReg < dataReg ? 1 : dataReg < trackReg ? -1 : 0;
    } else {
        nextState = Step;
        if (v >= 0x60)
            stepDirection = -1;
        else if (v >= 0x40)
            stepDirection = 1;
    }
    static constexpr uint32_t rateMs[4] = {6, 12, 20, 30};
    stepDelay = uint32_t(rateMs[v & 3] * millisecond());
    eventTime = t + millisecond();
    state = Wait;
    if (disks_.options.writeProtect[size_t(drive)])
        status |= Status::WriteProtect;
    motorUntil[drive] = eventTime + motorRunOn();
}

void WD1793::startTransfer(uint8_t v, uint64_t t)
{
    if (!track().data) {
        state = NotFound;
        return;
    }
    if (motorUntil[drive] == 0) {
        status = Status::NotReady;
        fail(Status::RecordNotFound);
        return;
    }
    motorUntil[drive] = t + motorRunOn();
    const bool writeProtected = disks_.options.writeProtect[size_t(drive)] != 0;
    switch (v & 0xF0) {
    case 0x80:
    case 0x90: state = ReadSector; break;
    case 0xA0:
    case 0xB0:
        if (writeProtected)
            fail(Status::WriteProtect);  // ends at the next access
        else
            state = WriteSector;
        break;
    case 0xC0:
        nextState = ReadFirst;
        searchId(AnyId, false);
        break;
    case 0xE0:
        nextState = ReadFirst;
        transferPtr = 0;
        count = int32_t(track().length);
        state = Wait;
        eventTime = nextIndex();
        break;
    default:  // 0xF0, Write Track
        if (writeProtected) {
            fail(Status::WriteProtect);
            break;
        }
        nextState = WriteTrackFirst;
        raiseDrq();
        transferPtr = 0;
        count = int32_t(track().length);
        state = Wait;
        eventTime = nextIndex();
        break;
    }
}

void WD1793::advance()
{
    const uint64_t t = now();
    selectOwnTrack();
    for (int d = 0; d < DriveCount; ++d)
        if (t > motorUntil[d] && headLoad_)
            motorUntil[d] = 0;
    const bool motorRuns = motorUntil[drive] != 0;
    if (!motorRuns)
        status |= Status::NotReady;
    if (!(command & cmd::TypeIIorIII)) {
        status &= uint8_t(~(Status::Index | Status::Track0));
        if (motorRuns && headLoad_)
            status |= Status::HeadLoaded;
        if (headCylinder[drive] == 0)
            status |= Status::Track0;
        if (disks_.drives[size_t(drive)].buffer && motorRuns && t % revolution() < indexPulse())
            status |= Status::Index;
    }
    runStates(t);
}

void WD1793::runStates(uint64_t t)
{
    for (;;) {
        switch (state) {
        case Idle:
            status &= uint8_t(~Status::Busy);
            requests |= Intrq;
            return;
        case Wait:
            if (delaysHonoured() && t < eventTime)
                return;
            state = nextState;
            break;
        case Restore:
        case Seek:
        case Step:
        case Verify:
        case StepOutToZero: runTypeI(); break;
        case ReadSector:
        case ReadFirst:
        case ReadNext:
            if (!runRead(t))
                return;
            break;
        case NotFound: fail(Status::RecordNotFound); break;
        case WriteSector:
        case WriteRequest:
        case WriteFirst:
        case WriteNext:
            if (!runWriteSector(t))
                return;
            break;
        case WriteTrackFirst:
        case WriteTrackNext:
            if (!runWriteTrack(t))
                return;
            break;
        default: wrongState();
        }
    }
}

void WD1793::wrongState() const
{
    puts("BETA:WD1793 in wrong state!!!");
    exit(2);
}

// Restore, Seek, Step, Step In, Step Out and their verify.
void WD1793::runTypeI()
{
    switch (state) {
    case Restore:
        if (headCylinder[drive] == 0 || count == 0) {
            trackReg = 0;
            toVerify();
        } else {
            trackReg = count == 256 ? 0 : uint8_t(trackReg - 1);
            --count;
            stepHead();
        }
        break;
    case Seek:
        if (trackReg == dataReg)
            toVerify();
        else
            stepHead();
        break;
    case Step:
        // One step, its rate's wait, then the verify.
        if (stepHead())
            toVerify();
        break;
    case Verify:
        if (command & cmd::Verify) {
            nextState = Idle;
            searchId(ThisTrack, false);
        } else {
            requests = Intrq;
            state = Idle;
        }
        break;
    default:  // StepOutToZero
        if (headCylinder[drive] == 0) {
            state = Idle;
        } else {
            --headCylinder[drive];
            selectOwnTrack();
            eventTime += stepDelay;
            nextState = StepOutToZero;
            state = Wait;
        }
        break;
    }
}

// Once the steps and their waits are done the verify comes, with V after
// the head has settled.
void WD1793::toVerify()
{
    nextState = Verify;
    state = Wait;
    if (command & cmd::Verify)
        eventTime += headSettling();
}

// One step of the head in stepDirection, kept within 0..86, then the wait
// for the step rate; the state comes back to the present one. False when
// no step is given, the command going on to its verify.
bool WD1793::stepHead()
{
    // Outward at track 0 the chip gives no pulse: it clears the track
    // register and goes on to the verify. TR-DOS meets this with stray
    // commands: before a transfer it builds a Seek from B, which may hold
    // a sector count, and 96 sectors make it a Step Out.
    if (stepDirection < 0 && headCylinder[drive] == 0) {
        trackReg = 0;
        toVerify();
        return false;
    }
    uint8_t c = uint8_t(headCylinder[drive] + stepDirection);
    if (c == 0xFF)
        c = 0;
    else if (c > 85)
        c = 86;
    headCylinder[drive] = c;
    selectOwnTrack();
    if (command & cmd::UpdateTrack)
        trackReg = uint8_t(trackReg + stepDirection);
    eventTime += stepDelay;
    nextState = state;
    state = Wait;
    return true;
}

// Read Sector's search, and the bytes that Read Sector, Read Address and
// Read Track hand over.
bool WD1793::runRead(uint64_t t)
{
    switch (state) {
    case ReadSector:
        nextState = ReadFirst;
        searchId(sectorSearch(command), true);
        return true;
    case ReadFirst:
        dataReg = nextByte();
        --count;
        requestByte(ReadNext);
        return true;
    default:  // ReadNext
        if (waitingForCpu(t))
            return false;
        if (count <= 0) {
            endRead();
            return true;
        }
        readLed = 20;
        if (drqPending())
            status |= Status::LostData;
        dataReg = nextByte();
        --count;
        requestByte(ReadNext);
        return true;
    }
}

void WD1793::endRead()
{
    state = Idle;
    if (isReadSector(command)) {
        if (trackByte(crcStart - 1) == 0xF8)
            status |= Status::RecordType;
        if (!crcMatches(crcStart - 1, uint32_t(fieldLength) + 1))
            status |= Status::CrcError;
        if (command & cmd::Multiple) {
            state = ReadSector;
            ++sectorReg;
        }
    } else if (isReadAddress(command)) {
        if (!crcMatches(crcStart - 1, 5))
            status |= Status::CrcError;
    }
}

bool WD1793::runWriteSector(uint64_t t)
{
    switch (state) {
    case WriteSector:
        nextState = WriteRequest;
        searchId(sectorSearch(command), true);
        return true;
    case WriteRequest:
        requestByte(WriteFirst, 22);
        return true;
    case WriteFirst:
        if (waitingForCpu(t))
            return false;
        // Too late for the first byte ends the command; later ones are
        // written as zeros.
        if (drqPending()) {
            fail(Status::LostData);
            return true;
        }
        if (disks_.drives[size_t(drive)].buffer)
            disks_.drives[size_t(drive)].changed |= 1;
        storeByte(transferPtr - 1, (command & cmd::DeletedMark) ? 0xF8 : 0xFB);  // the data mark
        storeByte(transferPtr++, dataReg);
        --count;
        requestByte(WriteNext, 12);
        return true;
    default:  // WriteNext
        if (waitingForCpu(t))
            return false;
        if (drqPending()) {
            status |= Status::LostData;
            dataReg = 0;
        }
        writeLed = 20;
        storeByte(transferPtr++, dataReg);
        if (--count <= 0)
            endWrite();
        else
            requestByte(WriteNext);
        return true;
    }
}

void WD1793::endWrite()
{
    state = Idle;
    if (!isWriteSector(command))
        return;
    const uint32_t mark = crcStart - 1;
    if (track().data && uint64_t(mark) + uint32_t(fieldLength) + 1 <= track().length) {
        const uint16_t crc = diskCrc(track().data + mark, uint32_t(fieldLength) + 1);
        storeByte(mark + uint32_t(fieldLength) + 1, uint8_t(crc >> 8));
        storeByte(mark + uint32_t(fieldLength) + 2, uint8_t(crc));
    }
    if (command & cmd::Multiple) {
        state = WriteSector;
        ++sectorReg;
    }
}

// Write Track from the index: the processor's bytes as they are, but for
// 0xF5 (an 0xA1 sync mark that starts a CRC), 0xF6 (a 0xC2 mark) and 0xF7
// (the two CRC bytes).
bool WD1793::runWriteTrack(uint64_t t)
{
    if (waitingForCpu(t))
        return false;
    if (state == WriteTrackFirst) {
        // As for Write Sector, too late for the first byte ends the command.
        if (drqPending()) {
            fail(Status::LostData);
            return true;
        }
        if (disks_.drives[size_t(drive)].buffer)
            disks_.drives[size_t(drive)].changed |= 2;
        storeByte(transferPtr++, dataReg);  // the first byte is not translated
        --count;
        requestByte(WriteTrackNext);
        crcStart = transferPtr;
        return true;
    }
    seekLed = 20;
    if (drqPending()) {
        status |= Status::LostData;
        dataReg = 0;
    }
    switch (dataReg) {
    case 0xF5:
        storeByte(transferPtr++, 0xA1, true);
        --count;
        crcStart = transferPtr;
        break;
    case 0xF6:
        storeByte(transferPtr++, 0xC2, true);
        --count;
        break;
    case 0xF7: {
        // Two bytes, or the first alone in the track's last position.
        const uint16_t crc = track().data && transferPtr <= track().length && crcStart <= transferPtr
                                 ? diskCrc(track().data + crcStart, transferPtr - crcStart)
                                 : 0;
        storeByte(transferPtr++, uint8_t(crc >> 8));
        if (--count > 0) {
            storeByte(transferPtr++, uint8_t(crc));
            --count;
        }
        break;
    }
    default:
        storeByte(transferPtr++, dataReg);
        --count;
        break;
    }
    if (count <= 0)
        state = Idle;
    else
        requestByte(WriteTrackNext);
    return true;
}

// Mode AnyId takes the first ID. The others want the track register's
// cylinder in it (ThisTrack, a verify), the sector register's number too
// (ThisSector), and the side as well (ThisSectorAndSide), with a good CRC:
// a bad one sets the CRC error bit and the search goes on, a good one
// later clears it.
bool WD1793::searchId(int mode, bool withData)
{
    // The head stays where the steps left it: with a track register that
    // names another cylinder than the IDs under it, no sector is found.
    selectOwnTrack();
    state = Wait;
    const uint32_t bt = byteTime();
    const CurrentTrack& tr = track();
    const uint32_t len = tr.length;
    const uint8_t* data = tr.data;
    if (!disks_.drives[size_t(drive)].buffer) {
        // No disk, no index pulse to end the search: a stand-in for forever.
        transferPtr = 0;
        nextState = NotFound;
        eventTime += tpf() * 1000;
        return false;
    }
    if (data && len != 0) {
        const uint64_t p = (eventTime % revolution()) / bt;
        for (uint32_t k = 0; k < len; ++k) {
            const uint32_t i = uint32_t((p + k) % len);
            if (!(data[i] == 0xA1 && tr.isMark(i) && i + 2 < len && data[i + 1] == 0xFE))
                continue;
            if (mode != AnyId) {
                const bool matches = data[i + 2] == trackReg && (mode == ThisTrack || data[i + 4] == sectorReg) &&
                                     (mode != ThisSectorAndSide || data[i + 3] == side);
                if (!matches)
                    continue;
                if (!crcMatches(i + 1, 5)) {
                    status |= Status::CrcError;
                    continue;
                }
                status &= uint8_t(~Status::CrcError);
            }
            uint32_t start = i + 2;
            uint64_t length = 6;
            if (withData) {
                bool found = false;
                for (uint32_t j = i + 8; j + 4 < len; ++j) {
                    if (data[j] != 0xA1 || !tr.isMark(j))
                        continue;
                    if (tr.isMark(j + 1))
                        continue;  // inside a run of sync bytes
                    if (data[j + 1] == 0xF8 || data[j + 1] == 0xFB) {
                        start = j + 2;
                        length = uint64_t(128) << (data[i + 5] & 31);
                        found = true;
                    }
                    break;
                }
                if (!found)
                    break;
            }
            transferPtr = start;
            count = int32_t(std::min<uint64_t>(length, len - start));
            crcStart = transferPtr;
            fieldLength = count;
            eventTime += uint64_t(k) * bt;
            return true;
        }
    }
    // The disk turns on under a head that finds nothing: the search ends
    // at its fifth index pulse (more than four revolutions, at most five).
    transferPtr = 0;
    nextState = NotFound;
    eventTime = nextIndex() + (SearchIndexPulses - 1) * revolution();
    return false;
}

template <class Self, class IO>
void WD1793::describe(Self& self, IO& io)
{
    io.raw(self.headCylinder, DriveCount);
    for (auto& until : self.motorUntil)
        io.u64(until);
    io.u64(self.eventTime);
    for (auto* reg : {&self.state, &self.command, &self.dataReg, &self.trackReg, &self.sectorReg, &self.requests,
                      &self.status, &self.nextState})
        io.u8(*reg);
    io.u8(self.drive);
    io.u8(self.side);
    io.u32(self.stepDelay);
    io.u32(self.transferPtr);
    io.u32(self.count);
    io.u32(self.crcStart);
    io.u32(self.fieldLength);
    io.u8(self.stepDirection);
    for (auto* led : {&self.readLed, &self.writeLed, &self.seekLed})
        io.u32(*led);
    io.u8(self.headLoad_);
    io.u32(self.lastByteTime_);
    io.u8(self.cpuTransfers_);
    io.check(self.state <= StepOutToZero && self.nextState <= StepOutToZero && self.drive < DriveCount &&
             self.side <= 1);
}

template void WD1793::describe(const WD1793&, StateWriter&);
template void WD1793::describe(WD1793&, StateReader&);
