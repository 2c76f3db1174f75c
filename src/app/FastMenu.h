#pragma once
// A keyboard menu drawn into the frame buffer over the picture, in 8 x 16
// character cells, without a toolkit. Pages and items are static data that
// live for the whole run; items edit settings in place.

#include <cstdint>

#include "app/KeyLayer.h"

class GfxControl;
struct MenuPage;

enum MenuItemKind {
    ItemAction = 0x100,
    ItemCheck = 0x200,
    ItemRadio = 0x300,
    ItemText = 0x400,
    ItemFrame = 0x500,
    ItemNumber = 0x600,
};

enum MenuItemFlags {
    ItemDisabled = 0x01,  // drawn greyed, never current
    ItemCloses = 0x02,    // activating the item closes the menu
};

struct MenuItem {
    // A '&' marks the next character as the hot letter; it takes no cell.
    const char* label;
    int kind;
    int flags;
    // The setting a check box or radio button edits.
    int* target;
    // What an action item does.
    void (*action)(MenuPage& page);
    // Cells from the page's top-left corner.
    int x, y;
    // The most cells the item draws; a frame's size.
    int width, height;
    MenuItem* prev;
    MenuItem* next;
    // What a radio button stores and compares.
    int value;
};

struct MenuPage {
    const char* title;
    MenuItem* current;
    int x, y, width, height;  // cells
    uint32_t textColour, disabledColour, backColour;
};

// A page's items, linked into a ring in the order given, at compile time.
template <int N>
struct MenuRing {
    MenuItem items[N];
    constexpr explicit MenuRing(const MenuItem (&list)[N]) : items{}
    {
        for (int i = 0; i < N; ++i) {
            items[i] = list[i];
            items[i].prev = &items[(i + N - 1) % N];
            items[i].next = &items[(i + 1) % N];
        }
    }
};

class FastMenu {
public:
    explicit FastMenu(GfxControl& gfx) : gfx_(gfx) {}

    // Opens and draws the page and shows it; nullptr closes the menu and
    // leaves the drawing for the picture to cover.
    void open(MenuPage* page);
    // 1 when the key was used and the menu stays open; 0 when no menu is
    // open or the key closed it.
    int handleKey(const KeySym& key);
    MenuPage* openPage() const { return page_; }

    enum FrameStyle { SingleLine, DoubleLine };
    void drawFrame(int x, int y, int width, int height, const char* title, uint32_t fg, uint32_t bg,
                   FrameStyle style);
    void drawItem(const MenuItem& item);

private:
    // Gives the highlight to the first item from start on that may have it;
    // a ring with no such item leaves it where it was.
    void settle(MenuItem* start, bool forward);
    void activate(MenuItem& item);
    void drawItems();

    GfxControl& gfx_;
    MenuPage* page_ = nullptr;
};

// The F4 page: machine model, reset target and the emulator's own instructions.
extern MenuPage fastSettingsPage;
