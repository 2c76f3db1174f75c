#include <chrono>
#include <thread>

#include "sound/SoundOutput.h"

namespace {

// Milliseconds on the steady clock at the previous frame; one for the whole
// program, as there is only ever one silent back-end at a time.
int64_t lastWriteTime = 0;

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void SNDNoSound::write(const uint32_t*, int)
{
    // Most of the wait in one sleep, the last millisecond in short steps: the
    // frame is still released within a fraction of a millisecond, without
    // waking two hundred times a frame.
    const int64_t left = 20 - (nowMs() - lastWriteTime);
    if (left > 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(left - 1));
    while (nowMs() - lastWriteTime < 20)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    lastWriteTime = nowMs();
}
