#include "tape/Csw.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "io/LittleEndian.h"

namespace {

constexpr uint64_t TStatesPerSecond = 3500000;
constexpr uint64_t MaxPulses = 32u << 20;  // what a whole .csw may expand to

// Turns pulse lengths in samples into entries as the bytes arrive, so a
// zlib stream never has to be unpacked whole first.
class Unpacker {
public:
    Unpacker(const CswPulses& in, std::vector<uint32_t>& out, std::string& why) : in_(in), out_(out), why_(why) {}

    bool feed(const uint8_t* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            if (have_ < 0) {
                if (p[i] == 0)
                    have_ = 0;
                else if (!pulse(p[i]))
                    return false;
                continue;
            }
            wide_[have_++] = p[i];
            if (have_ == 4) {
                have_ = -1;
                if (!pulse(get32(wide_)))
                    return false;
            }
        }
        return true;
    }

    bool finish()
    {
        if (have_ >= 0)
            return fail("ends inside a pulse's length");
        if (in_.count && pulses_ != *in_.count)
            return fail("holds " + std::to_string(pulses_) + " pulses where it says " + std::to_string(*in_.count));
        return true;
    }

    bool fail(std::string why)
    {
        why_ = std::move(why);
        return false;
    }

private:
    bool pulse(uint32_t samples)
    {
        if (in_.count && pulses_ == *in_.count)
            return fail("holds more pulses than the " + std::to_string(*in_.count) + " it says");
        ++pulses_;
        // The remainder carries on so that long recordings do not drift.
        const uint64_t scaled = uint64_t(samples) * TStatesPerSecond + rest_;
        uint64_t ticks = scaled / in_.rate;
        rest_ = scaled % in_.rate;
        uint32_t start = TapeSegment::Toggle;
        do {
            if (used_ == in_.budget)
                return fail("holds more pulses than this program takes");
            const uint64_t part = std::min<uint64_t>(ticks, TapeSegment::LengthMask);
            out_.push_back(uint32_t(part) | start);
            ++used_;
            ticks -= part;
            start = TapeSegment::Keep;
        } while (ticks);
        return true;
    }

    const CswPulses& in_;
    std::vector<uint32_t>& out_;
    std::string& why_;
    uint8_t wide_[4] = {};
    int have_ = -1;  // bytes of a four-byte length so far; -1 outside one
    uint64_t pulses_ = 0, used_ = 0, rest_ = 0;
};

bool inflateInto(std::span<const uint8_t> data, Unpacker& u)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return u.fail("does not unpack (zlib does not start)");
    uint8_t chunk[16384];
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    int status = Z_OK;
    bool ok = true;
    while (ok && status != Z_STREAM_END) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            ok = u.fail(status == Z_BUF_ERROR ? "does not unpack (the zlib stream ends early)"
                                           : "does not unpack (the zlib stream is damaged)");
            break;
        }
        ok = u.feed(chunk, sizeof chunk - z.avail_out);
    }
    inflateEnd(&z);
    return ok;
}

}  // namespace

bool decodeCsw(const CswPulses& in, std::vector<uint32_t>& out, std::string& why)
{
    Unpacker u(in, out, why);
    if (in.rate == 0)
        return u.fail("is recorded at a sample rate of 0");
    if (in.packing == Csw::Rle) {
        if (!u.feed(in.data.data(), in.data.size()))
            return false;
    } else if (in.packing == Csw::ZRle) {
        if (in.data.size() > UINT32_MAX)
            return u.fail("is too long to unpack");
        if (!inflateInto(in.data, u))
            return false;
    } else {
        return u.fail("is packed in an unknown way (" + std::to_string(in.packing) + ")");
    }
    return u.finish();
}

std::optional<TapeImage> parseCsw(std::span<const uint8_t> file, std::string& why)
{
    static constexpr char Signature[] = "Compressed Square Wave\x1A";
    constexpr size_t SignatureSize = sizeof Signature - 1;
    if (file.size() < SignatureSize + 2 || memcmp(file.data(), Signature, SignatureSize) != 0) {
        why = "not a CSW file (no signature)";
        return std::nullopt;
    }
    const uint8_t major = file[SignatureSize], minor = file[SignatureSize + 1];
    const uint8_t* h = file.data() + SignatureSize + 2;
    const size_t left = file.size() - SignatureSize - 2;
    CswPulses in;
    uint8_t flags = 0;
    size_t header = 0;
    if (major == 1) {
        header = 7;
        if (left < header) {
            why = "the CSW header is cut short";
            return std::nullopt;
        }
        in.rate = get16(h);
        in.packing = h[2];
        flags = h[3];
    } else if (major == 2) {
        header = 27;
        if (left < header || left - header < h[10]) {
            why = "the CSW header is cut short";
            return std::nullopt;
        }
        in.rate = get32(h);
        in.count = get32(h + 4);
        in.packing = h[8];
        flags = h[9];
        header += h[10];
    } else {
        why = "CSW version " + std::to_string(major) + "." + std::to_string(minor) + " is not one this program reads";
        return std::nullopt;
    }
    if (major == 1 && in.packing != Csw::Rle) {
        why = "a version 1 CSW file must be RLE";
        return std::nullopt;
    }
    in.data = file.subspan(SignatureSize + 2 + header);
    in.budget = MaxPulses;
    TapeBlock b;
    b.id = 0x18;
    TapeSegment s;
    s.kind = TapeSegment::Kind::Pulses;
    std::string fault;
    if (!decodeCsw(in, s.pulses, fault)) {
        why = "the CSW data " + fault;
        return std::nullopt;
    }
    if (!s.pulses.empty()) {
        // The first pulse's level is the file's, not an edge from low.
        uint32_t& first = s.pulses.front();
        first = (first & TapeSegment::LengthMask) | ((flags & 1) ? TapeSegment::High : TapeSegment::Low);
    }
    b.description = "CSW recording, " + std::to_string(s.pulses.size()) + " pulses";
    b.segments.push_back(std::move(s));
    TapeImage t;
    t.blocks.push_back(std::move(b));
    t.order.push_back(0);
    return t;
}
