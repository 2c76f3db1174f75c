#include "app/GfxControl.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/Settings.h"
#include "video/PictureFit.h"

GfxControl::GfxControl() : shown_(Width * Height, 0)
{
    setVideoMode(settings.fullScreen ? 1 : 0);

    SDL_DisplayMode mode{};
    const int depth = SDL_GetWindowDisplayMode(window_, &mode) == 0 ? int(SDL_BITSPERPIXEL(mode.format)) : 32;
    printf("Window %ix%i, %i-bit colour\n", width_, height_, depth);
}

GfxControl::~GfxControl()
{
    closeWindow();
}

void GfxControl::closeWindow()
{
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    surface_ = nullptr;  // the window's own
    shownValid_ = false;
}

void GfxControl::setVideoMode(int full)
{
    closeWindow();
    // The window is the picture at VIDEO/Scale; full screen puts it at the
    // largest whole scale that fits, black around it.
    const int scale = std::clamp(settings.videoScale, 1, 4);
    scale_ = scale;
    width_ = full ? settings.fullScreenWidth : 320 * scale;
    height_ = full ? settings.fullScreenHeight : 240 * scale;
    const PictureFit fit = fitPicture(width_, height_);
    picture_ = {fit.x, fit.y, fit.width, fit.height};

    // Full screen is a frameless window of the configured size, not a mode switch.
    window_ = SDL_CreateWindow("Tovel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
                               full ? SDL_WINDOW_BORDERLESS : 0);
    if (!window_) {
        puts(SDL_GetError());
        exit(-1);
    }
    // Keys typed right after the start are meant for the machine.
    SDL_RaiseWindow(window_);
    // At the picture's own size the changed rows are copied into the
    // window's own surface and only they are sent to the display (shared
    // memory on X11). SDL would otherwise put that surface in a texture and
    // upload and draw all of it for every change, which with a software
    // OpenGL costs more than everything else together. A picture to be
    // scaled goes through a renderer, accelerated when VIDEO/HWSurface asks.
    // The sound output paces the machine, so presenting never waits for vsync.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (width_ == Width && height_ == Height)
        surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) {
        const Uint32 flags = settings.hwSurface ? SDL_RENDERER_ACCELERATED : SDL_RENDERER_SOFTWARE;
        renderer_ = SDL_CreateRenderer(window_, -1, flags);
        if (!renderer_)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) {
            puts(SDL_GetError());
            exit(-1);
        }
        // Each machine pixel a sharp block, never a blur.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
        if (!texture_) {
            puts("Cannot create user 32-bit surface!");
            exit(1);
        }
    }

    // Only what the main loop handles reaches the queue; key, mouse and
    // game controller state are still tracked for the ignored events. A pad
    // plugged in or out (SDL makes the controller's event from the
    // joystick's) and a file dropped come through.
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEWHEEL, SDL_JOYAXISMOTION, SDL_JOYBALLMOTION,
                        SDL_JOYHATMOTION, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP, SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERBUTTONDOWN,
                        SDL_CONTROLLERBUTTONUP, SDL_SYSWMEVENT, SDL_TEXTEDITING, SDL_TEXTINPUT, SDL_KEYMAPCHANGED, SDL_FINGERDOWN,
                        SDL_FINGERUP, SDL_FINGERMOTION, SDL_DROPTEXT, SDL_DROPBEGIN,
                        SDL_DROPCOMPLETE, SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED, SDL_CLIPBOARDUPDATE,
                        SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET, SDL_DISPLAYEVENT})
        SDL_EventState(type, SDL_IGNORE);

    present();
}

void GfxControl::followScale(int full)
{
    if (!full && scale_ != std::clamp(settings.videoScale, 1, 4))
        setVideoMode(0);
}

bool GfxControl::rowDiffers(int y) const
{
    if (!shownValid_)
        return true;
    return changed(y) && std::memcmp(pixels() + y * Width, shown_.data() + y * Width, Width * 4) != 0;
}

// A picture that did not change costs nothing: overlays drawn again in the
// same place compare equal and are neither sent nor presented.
void GfxControl::present()
{
    if (shownValid_ && !anyChanged())
        return;
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))
        return;
    std::vector<SDL_Rect>& spans = spans_;
    spans.clear();
    for (int y = 0; y < Height;) {
        if (!rowDiffers(y)) {
            ++y;
            continue;
        }
        const int first = y;
        for (; y < Height && rowDiffers(y); ++y)
            std::memcpy(shown_.data() + y * Width, pixels() + y * Width, Width * 4);
        spans.push_back({0, first, Width, y - first});
    }
    shownValid_ = true;
    clearChanged();
    if (spans.empty())
        return;
    if (surface_) {
        for (const SDL_Rect& r : spans)
            SDL_ConvertPixels(Width, r.h, SDL_PIXELFORMAT_RGB888, shown_.data() + r.y * Width, Width * 4,
                              surface_->format->format, static_cast<uint8_t*>(surface_->pixels) + r.y * surface_->pitch,
                              surface_->pitch);
        SDL_UpdateWindowSurfaceRects(window_, spans.data(), int(spans.size()));
    } else {
        for (const SDL_Rect& r : spans)
            SDL_UpdateTexture(texture_, &r, shown_.data() + r.y * Width, Width * 4);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &picture_);
        SDL_RenderPresent(renderer_);
    }
    ++presented_;
}

void GfxControl::refresh()
{
    shownValid_ = false;
    present();
}

// The frame buffer is our own memory, so the picture survives the new window
// without a copy, and SDL 2 needs no restart of its video subsystem.
void GfxControl::enterFullScreen()
{
    setVideoMode(1);
}

void GfxControl::leaveFullScreen()
{
    setVideoMode(0);
}
