#include "video/GfxControl.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>

#include "config/Settings.h"

namespace {
const char* yesNo(bool b) { return b ? "Yes" : "No"; }
}  // namespace

GfxControl::GfxControl()
{
    setVideoMode(settings.fullScreen ? 1 : 0);

    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    const bool accelerated = info.flags & SDL_RENDERER_ACCELERATED;
    SDL_DisplayMode mode{};
    const int depth = SDL_GetWindowDisplayMode(window_, &mode) == 0 ? int(SDL_BITSPERPIXEL(mode.format)) : 32;
    printf("Hardware surfaces:            %s\n"
           "Window manager:               %s\n"
           "Accelerated HW->HW blits:     %s\n"
           "Accelerated HWColorkey blits: %s\n"
           "Accelerated HWAlpha blits:    %s\n"
           "Accelerated SW->HW blits:     %s\n"
           "Accelerated SWColorkey blits: %s\n"
           "Accelerated SWAlpha blits:    %s\n"
           "Accelerated color fill:       %s\n"
           "Total video mem:              %i kB\n"
           "Current color depth:          %i bits\n\n",
           yesNo(accelerated), yesNo(true), yesNo(accelerated), yesNo(accelerated), yesNo(accelerated),
           yesNo(accelerated), yesNo(accelerated), yesNo(accelerated), yesNo(accelerated), 0, depth);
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
}

void GfxControl::setVideoMode(int full)
{
    closeWindow();
    width_ = full ? settings.fullScreenWidth : Width;
    height_ = full ? settings.fullScreenHeight : Height;

    // Full screen is a frameless window of the configured size, not a mode switch.
    window_ = SDL_CreateWindow("Tovel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
                               full ? SDL_WINDOW_BORDERLESS : 0);
    if (!window_) {
        puts(SDL_GetError());
        exit(-1);
    }
    // The sound output paces the machine, so presenting never waits for vsync.
    const Uint32 flags = settings.hwSurface ? SDL_RENDERER_ACCELERATED : SDL_RENDERER_SOFTWARE;
    renderer_ = SDL_CreateRenderer(window_, -1, flags);
    if (!renderer_)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        puts(SDL_GetError());
        exit(-1);
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
    if (!texture_) {
        puts("Cannot create user 32-bit surface!");
        exit(1);
    }

    // Only what the main loop handles reaches the queue; key and mouse state
    // are still tracked for the ignored events.
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEWHEEL, SDL_JOYAXISMOTION, SDL_JOYBALLMOTION,
                        SDL_JOYHATMOTION, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP, SDL_JOYDEVICEADDED,
                        SDL_JOYDEVICEREMOVED, SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERBUTTONDOWN,
                        SDL_CONTROLLERBUTTONUP, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED,
                        SDL_SYSWMEVENT, SDL_TEXTEDITING, SDL_TEXTINPUT, SDL_KEYMAPCHANGED, SDL_FINGERDOWN,
                        SDL_FINGERUP, SDL_FINGERMOTION, SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN,
                        SDL_DROPCOMPLETE, SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED, SDL_CLIPBOARDUPDATE,
                        SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET, SDL_DISPLAYEVENT})
        SDL_EventState(type, SDL_IGNORE);

    present();
}

void GfxControl::present()
{
    SDL_UpdateTexture(texture_, nullptr, frameBuffer(), Width * 4);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);  // scales to the whole window
    SDL_RenderPresent(renderer_);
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
