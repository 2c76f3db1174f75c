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
    while (nowMs() - lastWriteTime < 20)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    lastWriteTime = nowMs();
}
