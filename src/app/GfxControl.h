#pragma once
// The frame buffer shown in an SDL window: the 320 x 240 picture times
// VIDEO/Scale, or a frameless window of the full-screen size with the picture
// at the largest whole scale that fits it. Only rows that changed are sent to
// the window.

#include <SDL_rect.h>

#include <cstdint>
#include <vector>

#include "video/FrameBuffer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

class GfxControl : public FrameBuffer {
public:
    GfxControl();
    ~GfxControl() override;

    // Shows what changed since the last call: only rows that differ from what
    // the window shows are uploaded, and the window is presented only when
    // one does. While the window is minimised or hidden the rows wait.
    void present() override;
    // Shows the whole picture again (the window was uncovered or restored).
    void refresh();
    // Pictures presented in the window so far.
    uint64_t presented() const { return presented_; }

    void setVideoMode(int full);
    // A new window at VIDEO/Scale when that changed; full screen keeps its size.
    void followScale(int full);
    void enterFullScreen();
    void leaveFullScreen();

    int width() const { return width_; }
    // Where in the window the picture is shown.
    const SDL_Rect& pictureArea() const { return picture_; }
    int height() const { return height_; }
    SDL_Window* window() const { return window_; }

private:
    void closeWindow();
    // Row y differs from what the window shows.
    bool rowDiffers(int y) const;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    SDL_Rect picture_{};
    int scale_ = 0;  // the window's, in windowed mode
    SDL_Surface* surface_ = nullptr;  // the window's, when the picture is not scaled
    std::vector<uint32_t> shown_;     // what the window shows
    bool shownValid_ = false;
    std::vector<SDL_Rect> spans_;
    uint64_t presented_ = 0;
};
