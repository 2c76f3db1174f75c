#include <thread>

#include "sound/SoundOutput.h"

// One sleep to the moment the frame is due, counted from a steady cadence
// rather than from whenever the previous frame was let go, so the machine
// keeps 50 frames a second without waking more than once a frame.
void SNDNoSound::write(const uint32_t*, int)
{
    const auto frame = frame_;
    const auto now = std::chrono::steady_clock::now();
    // The first frame, or one more than a frame late (a dialog, a busy
    // host): start the cadence again rather than hurry to catch up.
    if (now - due_ > frame)
        due_ = now;
    else
        std::this_thread::sleep_until(due_);
    due_ += frame;
}
