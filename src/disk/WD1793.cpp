// The WD1793's commands and its state machine, timed in T-states derived from
// the frame length: 50 frames a second, a track's bytes in about a fifth of a
// second (its byte time is a whole number of T-states).

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "config/Settings.h"
#include "disk/BetaDisk.h"

namespace {

uint64_t tpf()
{
    return uint64_t(settings.ticksPerFrame);
}
uint64_t millisecond()
{
    return tpf() * 50 / 1000;
}
uint64_t indexPulse()
{
    return tpf() * 200 / 1000;
}
uint64_t motorRunOn()
{
    return tpf() * 100;
}

constexpr uint8_t Busy = 0x01;
constexpr uint8_t DrqBit = 0x02;  // DRQ during transfers; the index pulse after a Type I command
constexpr uint8_t Track0 = 0x04;  // after a Type I command
constexpr uint8_t LostData = 0x04;
constexpr uint8_t CrcError = 0x08;
constexpr uint8_t NotFoundBit = 0x10;
constexpr uint8_t HeadLoaded = 0x20;
constexpr uint8_t DeletedData = 0x20;
constexpr uint8_t WriteProtected = 0x40;
constexpr uint8_t NotReady = 0x80;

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

}  // namespace

bool BetaDisk::delaysHonoured() const
{
    return settings.noDelay != 0;
}

void BetaDisk::selectOwnTrack()
{
    selectTrack(drive, headCylinder[drive], unsigned(side), false);
    if (currentTrack.data)
        lastByteTime_ = std::max<uint32_t>(currentTrack.byteTime, 1);
}

uint32_t BetaDisk::byteTime() const
{
    if (lastByteTime_)
        return lastByteTime_;
    // No track with bytes was ever under a head: a standard track's.
    return uint32_t(std::max<uint64_t>(tpf() * 50 / 5 / TrackBytes, 1));
}

uint64_t BetaDisk::revolution() const
{
    // Without a track under the head the disk still turns as a standard one.
    const uint32_t length = currentTrack.data && currentTrack.length ? currentTrack.length : TrackBytes;
    return uint64_t(length) * byteTime();
}

// The next index pulse after eventTime; a command issued exactly at one
// waits a whole revolution.
uint64_t BetaDisk::nextIndex() const
{
    const uint64_t r = revolution();
    return eventTime + (r - eventTime % r);
}

void BetaDisk::raiseDrq()
{
    requests |= Drq;
    status |= DrqBit;
}

uint8_t BetaDisk::trackByte(uint32_t i) const
{
    return currentTrack.data && i < currentTrack.length ? currentTrack.data[i] : 0;
}

void BetaDisk::storeByte(uint32_t i, uint8_t value, bool mark)
{
    if (currentTrack.data && i < currentTrack.length)
        currentTrack.put(i, value, mark);
}

bool BetaDisk::crcMatches(uint32_t from, uint32_t length) const
{
    if (!currentTrack.data || uint64_t(from) + length + 2 > currentTrack.length)
        return false;
    const uint16_t crc = diskCrc(currentTrack.data + from, length);
    return currentTrack.data[from + length] == (crc >> 8) && currentTrack.data[from + length + 1] == (crc & 0xFF);
}

void BetaDisk::startCommand(uint8_t v)
{
    requests &= uint8_t(~Intrq);
    if ((v & 0xF0) == 0xD0) {
        // Force Interrupt: INTRQ rises at the next access, from Idle.
        state = Idle;
        status &= uint8_t(~Busy);
        return;
    }
    if (status & Busy)
        return;
    const uint64_t t = now();
    command = v;
    eventTime = t;
    status = Busy;
    requests = 0;
    cpuTransfers_ = false;

    if (!(v & 0x80)) {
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
        if (settings.writeProtect[size_t(drive)])
            status |= WriteProtected;
        motorUntil[drive] = eventTime + motorRunOn();
        return;
    }

    if (!currentTrack.data) {
        state = NotFound;
        return;
    }
    if (motorUntil[drive] == 0) {
        status = NotReady | NotFoundBit;
        state = Idle;
        return;
    }
    motorUntil[drive] = t + motorRunOn();
    const bool writeProtected = settings.writeProtect[size_t(drive)] != 0;
    switch (v & 0xF0) {
    case 0x80:
    case 0x90: state = ReadSector; break;
    case 0xA0:
    case 0xB0:
        if (writeProtected)
            status |= WriteProtected;  // ends at the next access
        else
            state = WriteSector;
        break;
    case 0xC0:
        nextState = ReadFirst;
        searchId(0, false);
        break;
    case 0xE0:
        nextState = ReadFirst;
        transferPtr = 0;
        count = int32_t(currentTrack.length);
        state = Wait;
        eventTime = nextIndex();
        break;
    default:  // 0xF0, Write Track
        if (writeProtected) {
            status |= WriteProtected;
            break;
        }
        nextState = WriteTrackFirst;
        raiseDrq();
        transferPtr = 0;
        count = int32_t(currentTrack.length);
        state = Wait;
        eventTime = nextIndex();
        break;
    }
}

void BetaDisk::advance()
{
    const uint64_t t = now();
    selectOwnTrack();
    for (int d = 0; d < DriveCount; ++d)
        if (t > motorUntil[d] && (systemReg & 0x08))
            motorUntil[d] = 0;
    const bool motorRuns = motorUntil[drive] != 0;
    if (!motorRuns)
        status |= NotReady;
    if (!(command & 0x80)) {
        status &= uint8_t(~(DrqBit | Track0));
        if (motorRuns && (systemReg & 0x08))
            status |= HeadLoaded;
        if (headCylinder[drive] == 0)
            status |= Track0;
        if (drives[size_t(drive)].buffer && motorRuns && t % revolution() < indexPulse())
            status |= DrqBit;
    }
    runStates(t);
}

// One step of the head in stepDirection, kept within 0..86, then the wait
// for the step rate; the state comes back to the present one.
void BetaDisk::stepHead()
{
    // Outward at track 0 the chip gives no pulse: it clears the track
    // register and goes on to the verify. TR-DOS meets this with stray
    // commands: before a transfer it builds a Seek from B, which may hold
    // a sector count, and 96 sectors make it a Step Out.
    if (stepDirection < 0 && headCylinder[drive] == 0) {
        trackReg = 0;
        if (state == Seek)
            state = Verify;
        return;
    }
    uint8_t c = uint8_t(headCylinder[drive] + stepDirection);
    if (c == 0xFF)
        c = 0;
    else if (c > 85)
        c = 86;
    headCylinder[drive] = c;
    selectOwnTrack();
    if (command & 0x10)
        trackReg = uint8_t(trackReg + stepDirection);
    eventTime += stepDelay;
    nextState = state;
    state = Wait;
}

void BetaDisk::runStates(uint64_t t)
{
    const bool delays = delaysHonoured();
    // Without delays every wait ends at once, and once the processor has
    // moved a byte of a command every later byte waits for it, so no
    // transfer loses data. A command whose bytes it never asks for (TR-DOS
    // issues some by accident) runs out as it would with delays.
    auto waitingForCpu = [&] { return drqPending() && (t < eventTime || (!delays && cpuTransfers_)); };
    for (;;) {
        switch (state) {
        case Idle:
            status &= uint8_t(~Busy);
            requests |= Intrq;
            return;
        case Wait:
            if (delays && t < eventTime)
                return;
            state = nextState;
            break;
        case Restore:
            if (headCylinder[drive] == 0 || count == 0) {
                trackReg = 0;
                state = Verify;
            } else {
                trackReg = count == 256 ? 0 : uint8_t(trackReg - 1);
                --count;
                stepHead();
            }
            break;
        case Seek:
            if (trackReg == dataReg)
                state = Verify;
            else
                stepHead();
            break;
        case Step:
            state = Idle;
            stepHead();
            break;
        case Verify:
            if (command & 0x04) {
                nextState = Idle;
                if (!searchId(0, false) || trackByte(transferPtr) != trackReg)
                    nextState = NotFound;
            } else {
                requests = Intrq;
                state = Idle;
            }
            break;
        case ReadFirst:
            nextState = ReadNext;
            state = Wait;
            eventTime += byteTime();
            requests = Drq;
            status |= DrqBit;
            dataReg = nextByte();
            --count;
            break;
        case ReadSector:
            nextState = ReadFirst;
            searchId((command & 0x02) ? 2 : 1, true);
            break;
        case ReadNext:
            if (waitingForCpu())
                return;
            if (count <= 0) {
                endRead();
                break;
            }
            readLed = 20;
            if (drqPending())
                status |= LostData;
            dataReg = nextByte();
            --count;
            requests = Drq;
            status |= DrqBit;
            eventTime += byteTime();
            state = Wait;
            nextState = ReadNext;
            break;
        case NotFound:
            status |= NotFoundBit;
            state = Idle;
            break;
        case WriteSector:
            nextState = WriteRequest;
            searchId((command & 0x02) ? 2 : 1, true);
            break;
        case WriteRequest:
            state = Wait;
            nextState = WriteFirst;
            raiseDrq();
            eventTime += 22 * uint64_t(byteTime());
            break;
        case WriteFirst:
        case WriteTrackFirst: {
            // Too late for the first byte ends the command; later ones are
            // written as zeros.
            if (drqPending()) {
                if (waitingForCpu())
                    return;
                state = Idle;
                status |= LostData;
                break;
            }
            const bool track = state == WriteTrackFirst;
            if (drives[size_t(drive)].buffer)
                drives[size_t(drive)].changed |= track ? 2 : 1;
            if (!track)
                storeByte(transferPtr - 1, (command & 0x01) ? 0xF8 : 0xFB);  // the data mark
            storeByte(transferPtr++, dataReg);  // Write Track's first byte is not translated
            --count;
            state = Wait;
            nextState = track ? WriteTrackNext : WriteNext;
            raiseDrq();
            eventTime += (track ? 1 : 12) * uint64_t(byteTime());
            if (track)
                crcStart = transferPtr;
            break;
        }
        case WriteNext:
            if (waitingForCpu())
                return;
            if (drqPending()) {
                status |= LostData;
                dataReg = 0;
            }
            writeLed = 20;
            storeByte(transferPtr++, dataReg);
            if (--count <= 0) {
                endWrite();
            } else {
                eventTime += byteTime();
                state = Wait;
                nextState = WriteNext;
                requests = Drq;
                status |= DrqBit;
            }
            break;
        case WriteTrackNext:
            if (waitingForCpu())
                return;
            seekLed = 20;
            if (drqPending()) {
                status |= LostData;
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
                const uint16_t crc = currentTrack.data && transferPtr <= currentTrack.length && crcStart <= transferPtr
                                         ? diskCrc(currentTrack.data + crcStart, transferPtr - crcStart)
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
            if (count <= 0) {
                state = Idle;
            } else {
                eventTime += byteTime();
                state = Wait;
                nextState = WriteTrackNext;
                requests = Drq;
                status |= DrqBit;
            }
            break;
        case StepOutToZero:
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
        default:
            puts("BETA:WD1793 in wrong state!!!");
            exit(2);
        }
    }
}

void BetaDisk::endRead()
{
    state = Idle;
    if (isReadSector(command)) {
        if (trackByte(crcStart - 1) == 0xF8)
            status |= DeletedData;
        if (!crcMatches(crcStart - 1, uint32_t(fieldLength) + 1))
            status |= CrcError;
        if (command & 0x10) {
            state = ReadSector;
            ++sectorReg;
        }
    } else if (isReadAddress(command)) {
        if (!crcMatches(crcStart - 1, 5))
            status |= CrcError;
    }
}

void BetaDisk::endWrite()
{
    state = Idle;
    if (!isWriteSector(command))
        return;
    const uint32_t mark = crcStart - 1;
    if (currentTrack.data && uint64_t(mark) + uint32_t(fieldLength) + 1 <= currentTrack.length) {
        const uint16_t crc = diskCrc(currentTrack.data + mark, uint32_t(fieldLength) + 1);
        storeByte(mark + uint32_t(fieldLength) + 1, uint8_t(crc >> 8));
        storeByte(mark + uint32_t(fieldLength) + 2, uint8_t(crc));
    }
    if (command & 0x10) {
        state = WriteSector;
        ++sectorReg;
    }
}

// Looks for the next ID field to pass under the head from the position that
// eventTime gives. Mode 0 takes any ID; mode 1 the one of the track and
// sector registers with a good CRC; mode 2 also checks the head byte. With
// withData the data field after it is wanted too.
bool BetaDisk::searchId(int mode, bool withData)
{
    // The head goes where the track register says; with delays off too, so
    // that a program reads the same cylinder either way.
    headCylinder[drive] = std::min<uint8_t>(trackReg, 86);
    selectOwnTrack();
    state = Wait;
    const uint32_t bt = byteTime();
    const uint32_t len = currentTrack.length;
    const uint8_t* data = currentTrack.data;
    if (!data || len == 0) {
        eventTime += tpf() * 1000;
    } else {
        const uint64_t p = (eventTime % revolution()) / bt;
        for (uint32_t k = 0; k < len; ++k) {
            const uint32_t i = uint32_t((p + k) % len);
            if (!(data[i] == 0xA1 && currentTrack.isMark(i) && i + 2 < len && data[i + 1] == 0xFE))
                continue;
            if (mode != 0) {
                const bool matches = data[i + 2] == trackReg && data[i + 4] == sectorReg &&
                                     (mode != 2 || data[i + 3] == side) && crcMatches(i + 1, 5);
                if (!matches)
                    continue;
            }
            uint32_t start = i + 2;
            uint64_t length = 6;
            if (withData) {
                bool found = false;
                for (uint32_t j = i + 8; j + 4 < len; ++j) {
                    if (data[j] != 0xA1 || !currentTrack.isMark(j))
                        continue;
                    if (currentTrack.isMark(j + 1))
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
    transferPtr = 0;
    nextState = NotFound;
    eventTime += 27648 * uint64_t(bt);
    return false;
}
