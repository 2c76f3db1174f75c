#include "sound/SoundManager.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "config/Settings.h"
#include "config/SettingsSchema.h"

namespace {

static_assert(SoundManager::BufferSamples * 50 == MaxSoundFrequency);

std::unique_ptr<SoundOutput> outputNamed(const std::string& name)
{
    if (name == "none")
        return std::make_unique<SNDNoSound>();
    if (name == "OSS")
        return std::make_unique<SNDOSS>();
    if (name == "ALSA")
        return std::make_unique<SNDALSA>();
    return nullptr;
}

// A rate whose frame would not fit the buffer, or that makes frames of no
// samples at all, cannot work; nor can a frame of no length. Such a value
// falls back to the default, by the same check the settings load makes.
int checked(const char* section, const char* key, int Settings::*field, int value)
{
    Settings s{};
    s.*field = value;
    sanitize(*schema::find(section, key), s);
    return s.*field;
}

} // namespace

SoundManager::SoundManager(const SoundOptions& options, int ticksPerFrame, std::unique_ptr<SoundOutput> chosen)
{
    configure(options, ticksPerFrame);
    if (chosen) {
        open(std::move(chosen), false);
        return;
    }
    if (auto named = outputNamed(options.device)) {
        open(std::move(named), false);
        return;
    }
    for (auto candidate : {"ALSA", "OSS"}) {
        auto tried = outputNamed(candidate);
        tried->rate = options_.frequency;
        printf("Trying %s: ", tried->name());
        if (tried->init(true)) {
            open(std::move(tried), true);
            return;
        }
        puts("failed!");
    }
    auto silent = std::make_unique<SNDNoSound>();
    silent->rate = options_.frequency;
    open(std::move(silent), true);
}

void SoundManager::configure(const SoundOptions& options, int ticksPerFrame)
{
    options_ = options;
    options_.frequency = checked("SOUND", "Frequency", &Settings::soundFrequency, options.frequency);
    framing_ = checked("ULA", "TicksPerFrame", &Settings::ticksPerFrame, ticksPerFrame);
}

// With quiet set the back-end has already been opened by the caller.
void SoundManager::open(std::unique_ptr<SoundOutput> chosen, bool quiet)
{
    if (!quiet)
        chosen->rate = options_.frequency;
    if (!quiet && !chosen->init(false)) {
        printf("Cannot initialize sound device %s, sound disabled\n", chosen->name());
        chosen = std::make_unique<SNDNoSound>();
        chosen->rate = options_.frequency;
        chosen->init(false);
    }
    puts("Ok!");
    output = std::move(chosen);
    // The back-end may have settled on another rate; it must still fit.
    freq = checked("SOUND", "Frequency", &Settings::soundFrequency, output->rate);
    stage.setFrequency(freq);
    if (!output->silent()) {
        // The longest frame the machine's own clock can make, at least the
        // frame of the highest rate.
        const int room = std::max<int>(BufferSamples, int(int64_t(MaxTicksPerFrame) * freq / CpuClockHz + 2));
        buffer.assign(size_t(room), Silence);
        out.assign(size_t(room), 0);
        levelL.assign(size_t(room), 0);
        levelR.assign(size_t(room), 0);
        limiter.resize(room + 64);
    }
    devices.reserve(8);
    told.reserve(8);
}

SoundManager::~SoundManager()
{
    // The stream ends at 0, not wherever the sound stood.
    if (mixedAny && !buffer.empty() && !stage.faded()) {
        stage.fadeOut();
        handOver(OutputStage::FadeSamples, true);
    }
}

void SoundManager::addDevice(SoundDevice* device)
{
    devices.push_back(device);
    told.push_back({});
}

void SoundManager::removeDevice(SoundDevice* device)
{
    auto it = std::find(devices.begin(), devices.end(), device);
    if (it != devices.end()) {
        told.erase(told.begin() + (it - devices.begin()));
        devices.erase(it);
    }
}

void SoundManager::setPaused(bool on)
{
    if (on && mixedAny && !buffer.empty() && !stage.faded()) {
        stage.fadeOut();
        handOver(OutputStage::FadeSamples, true);
    }
    output->pause(on);
    if (!on)
        stage.fadeIn();
}

void SoundManager::handOver(int samples, bool holding)
{
    if (buffer.empty()) {
        output->write(nullptr, samples);
        if (tap)
            tap(nullptr, samples);
        return;
    }
    samples = std::clamp(samples, 0, int(out.size()));
    if (!mixedAny) {
        // Nothing mixed yet: the silence from before the machine ran.
        std::fill(out.begin(), out.begin() + samples, 0u);
    } else {
        const double gain = options_.volume / 100.0;
        if (holding) {
            for (int i = 0; i < samples; ++i)
                out[size_t(i)] = stage.hold(gain);
        } else if (bandLimited) {
            constexpr double unity = BandLimiter::Unity;
            if (limiter.settled()) {
                stage.processHeld(double(limiter.levelLeft()) / unity, double(limiter.levelRight()) / unity, gain,
                                  out.data(), samples);
            } else {
                limiter.take(samples, levelL.data(), levelR.data());
                for (int i = 0; i < samples; ++i)
                    out[size_t(i)] = stage.process(double(levelL[size_t(i)]) / unity, double(levelR[size_t(i)]) / unity, gain);
            }
        } else {
            // The mix is the devices' mean: the machine adds them.
            const double n = double(std::max<size_t>(devices.size(), 1));
            const auto left = [n](uint32_t w) { return (int(w & 0xFFFF) - 0x8000) * n; };
            const auto right = [n](uint32_t w) { return (int(w >> 16) - 0x8000) * n; };
            const uint32_t first = buffer[0];
            if (std::all_of(buffer.begin(), buffer.begin() + samples, [first](uint32_t w) { return w == first; })) {
                stage.processHeld(left(first), right(first), gain, out.data(), samples);
            } else {
                for (int i = 0; i < samples; ++i)
                    out[size_t(i)] = stage.process(left(buffer[size_t(i)]), right(buffer[size_t(i)]), gain);
            }
        }
    }
    output->write(out.data(), samples);
    if (tap)
        tap(out.data(), samples);
}

void SoundManager::startFrame()
{
    if (frameSize == 0) {
        frameSize = freq / 50;
        thisFrame = frameSize;
    }
    handOver(thisFrame);
    ticksPerFrame = framing_;
    const bool real = options_.realClock;
    ticksPerSecond = real ? CpuClockHz : int64_t(ticksPerFrame) * 50;
    minSpan = uint32_t(ticksPerSecond / freq + 1);
    if (real) {
        // Frames of TicksPerFrame T-states of the 3.5 MHz clock: a whole
        // number of samples each, the part left over carried to the next.
        carry = nextCarry;
        const int64_t total = carry + int64_t(ticksPerFrame) * freq;
        thisFrame = int(std::clamp<int64_t>(total / ticksPerSecond, 1, int64_t(out.empty() ? BufferSamples : out.size()) - 2));
        nextCarry = total - int64_t(thisFrame) * ticksPerSecond;
        if (nextCarry < 0 || nextCarry >= ticksPerSecond)
            nextCarry = 0;
        output->setFrameTime(std::chrono::nanoseconds(int64_t(ticksPerFrame) * 1000000000 / CpuClockHz));
    } else {
        carry = nextCarry = 0;
        thisFrame = frameSize;
        output->setFrameTime(std::chrono::milliseconds(20));
    }
    const bool wantBandLimited = options_.bandLimited && !buffer.empty();
    if (wantBandLimited != bandLimited) {
        // The other path's levels are measured from elsewhere: the output
        // carries on from where it stands, and every device is heard afresh.
        stage.restart();
        for (Told& t : told)
            t.known = false;
        bandLimited = wantBandLimited;
    }
    // Carried into the new frame's numbering; a position more than a frame
    // back (frames that produced nothing) has nothing left to carry. The
    // floor also keeps the int from wrapping: without it each frame with no
    // update would push lastTick a frame further back, past INT_MIN within
    // minutes.
    lastTick = int(std::max<int64_t>(int64_t(lastTick) - ticksPerFrame, -int64_t(ticksPerFrame)));
}

void SoundManager::update(int ticks)
{
    if (buffer.empty() || frameSize == 0)
        return;
    const int64_t span = int64_t(ticks) - lastTick;
    // The update that reaches the frame's end always produces: otherwise the
    // frame's last sample, coming less than minSpan after the one before,
    // would go out holding what the frame's first update wrapped into it, a
    // click at the frame rate.
    const bool closesFrame = ticks >= ticksPerFrame && lastTick < ticksPerFrame;
    if (span < int64_t(minSpan) && !closesFrame)
        return;
    int end = int(((carry + int64_t(ticks) * freq) / ticksPerSecond) % thisFrame);
    if (end < 0)
        end += thisFrame;

    int64_t left = 0, right = 0;
    const int n = int(devices.size());
    if (bandLimited) {
        renderBandLimited(span, &left, &right);
    } else {
        for (SoundDevice* device : devices) {
            int l = 0, r = 0;
            device->render(&l, &r, int(std::min<int64_t>(span, INT32_MAX)));
            left += l;
            right += r;
        }
    }
    uint32_t sample = Silence;
    if (n > 0) {
        const auto biased = [n](int64_t sum) {
            return uint32_t(std::clamp<int64_t>(sum / n, -0x8000, 0x7FFF) + 0x8000);
        };
        sample = biased(left) | (biased(right) << 16);
    }
    do {
        buffer[size_t(writePos)] = sample;
        if (++writePos == thisFrame)
            writePos = 0;
    } while (writePos != end);
    lastTick = ticks;
    mixedAny = true;
}

void SoundManager::renderBandLimited(int64_t span, int64_t* left, int64_t* right)
{
    const int spanTicks = int(std::min<int64_t>(span, INT32_MAX));
    steps.from_ = lastTick;
    steps.carry_ = carry;
    steps.frequency_ = freq;
    steps.ticksPerSecond_ = ticksPerSecond;
    int64_t sumL = 0, sumR = 0;
    Told* t = told.data();
    for (SoundDevice* device : devices) {
        // A device heard for the first time sets where its changes count
        // from: the resting level of the machine is no sound.
        steps.limiter_ = t->known ? &limiter : nullptr;
        steps.emittedL_ = t->left;
        steps.emittedR_ = t->right;
        int l = 0, r = 0;
        device->renderSteps(&l, &r, spanTicks, steps);
        if (t->known) {
            // Whatever the device did not tell, it did by the span's end.
            if (l != steps.emittedL_ || r != steps.emittedR_)
                steps.change(spanTicks, int(l - steps.emittedL_), int(r - steps.emittedR_));
            t->left = steps.emittedL_;
            t->right = steps.emittedR_;
        } else {
            *t = {true, l, r};
        }
        sumL += l;
        sumR += r;
        ++t;
    }
    *left += sumL;
    *right += sumR;
}

void SoundManager::setRenderedTicks(int ticks)
{
    lastTick = ticks;
    if (thisFrame != 0 && ticksPerSecond != 0) {
        writePos = int(((carry + int64_t(ticks) * freq) / ticksPerSecond) % thisFrame);
        if (writePos < 0)
            writePos += thisFrame;
    }
}

void SoundManager::endFrame()
{
    if (buffer.empty() || frameSize == 0)
        return;
    while (lastTick < ticksPerFrame)
        update(lastTick + int(minSpan));
}
