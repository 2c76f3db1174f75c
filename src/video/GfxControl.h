#pragma once
// The frame buffer shown in an SDL window: 640 x 480, or a frameless window
// of the full-screen size with the picture scaled to it.

#include "video/FrameBuffer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

class GfxControl : public FrameBuffer {
public:
    GfxControl();
    ~GfxControl() override;

    void present();
    void setVideoMode(int full);
    void enterFullScreen();
    void leaveFullScreen();

    int width() const { return width_; }
    int height() const { return height_; }
    SDL_Window* window() const { return window_; }

private:
    void closeWindow();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};
