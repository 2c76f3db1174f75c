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

} // namespace

// A rate whose frame would not fit the buffer, or that makes frames of no
// samples at all, cannot work: such a value falls back to the default, by
// the same check the settings load makes.
int SoundManager::checkedFrequency()
{
    sanitize(*schema::find("SOUND", "Frequency"), settings);
    return settings.soundFrequency;
}

int SoundManager::checkedTicksPerFrame()
{
    sanitize(*schema::find("ULA", "TicksPerFrame"), settings);
    return settings.ticksPerFrame;
}

SoundManager::SoundManager(std::unique_ptr<SoundOutput> chosen)
{
    checkedFrequency();
    if (chosen) {
        open(std::move(chosen), false);
        return;
    }
    if (auto named = outputNamed(settings.soundDevice)) {
        open(std::move(named), false);
        return;
    }
    for (auto candidate : {"ALSA", "OSS"}) {
        auto tried = outputNamed(candidate);
        printf("Trying %s: ", tried->name());
        if (tried->init(true)) {
            open(std::move(tried), true);
            return;
        }
        puts("failed!");
    }
    open(std::make_unique<SNDNoSound>(), true);
}

// With quiet set the back-end has already been opened by the caller.
void SoundManager::open(std::unique_ptr<SoundOutput> chosen, bool quiet)
{
    if (!quiet && !chosen->init(false)) {
        printf("Cannot initialize sound device %s, sound disabled\n", chosen->name());
        chosen = std::make_unique<SNDNoSound>();
        chosen->init(false);
    }
    puts("Ok!");
    output = std::move(chosen);
    // The back-end may have settled on another rate; it must still fit.
    freq = checkedFrequency();
    if (!output->silent())
        buffer.assign(BufferSamples, Silence);
    devices.reserve(8);
}

SoundManager::~SoundManager() = default;

void SoundManager::addDevice(SoundDevice* device)
{
    devices.push_back(device);
}

void SoundManager::removeDevice(SoundDevice* device)
{
    auto it = std::find(devices.begin(), devices.end(), device);
    if (it != devices.end())
        devices.erase(it);
}

void SoundManager::setPaused(bool on)
{
    output->pause(on);
}

void SoundManager::startFrame()
{
    if (frameSize == 0)
        frameSize = freq / 50;
    ticksPerFrame = checkedTicksPerFrame();
    ticksPerSecond = int64_t(ticksPerFrame) * 50;
    minSpan = uint32_t(ticksPerSecond / freq + 1);
    output->write(samples(), frameSize);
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
    int end = int((int64_t(ticks) * freq / ticksPerSecond) % frameSize);
    if (end < 0)
        end += frameSize;

    int64_t left = 0, right = 0;
    int n = 0;
    for (SoundDevice* device : devices) {
        int l = 0, r = 0;
        device->render(&l, &r, int(std::min<int64_t>(span, INT32_MAX)));
        left += l;
        right += r;
        ++n;
    }
    uint32_t sample = Silence;
    if (n) {
        const auto biased = [n](int64_t sum) {
            return uint32_t(std::clamp<int64_t>(sum / n, -0x8000, 0x7FFF) + 0x8000);
        };
        sample = biased(left) | (biased(right) << 16);
    }
    do {
        buffer[writePos] = sample;
        if (++writePos == frameSize)
            writePos = 0;
    } while (writePos != end);
    lastTick = ticks;
}

void SoundManager::setRenderedTicks(int ticks)
{
    lastTick = ticks;
    if (frameSize != 0 && ticksPerSecond != 0) {
        writePos = int((int64_t(ticks) * freq / ticksPerSecond) % frameSize);
        if (writePos < 0)
            writePos += frameSize;
    }
}

void SoundManager::endFrame()
{
    if (buffer.empty() || frameSize == 0)
        return;
    while (lastTick < ticksPerFrame)
        update(lastTick + int(minSpan));
}
