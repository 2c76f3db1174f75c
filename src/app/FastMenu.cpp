#include "app/FastMenu.h"

#include <string>

#include "app/GfxControl.h"
#include "devices/HostKeys.h"

namespace {

constexpr int CellWidth = 8;
constexpr int CellHeight = 16;
// Red reads well on the white highlight but hardly on blue, so the hot
// letters of the other items are yellow.
constexpr uint32_t HotLetterColour = 0xFFFF00;
constexpr uint32_t HotLetterHighlighted = 0xFF0000;

bool mayBeCurrent(const MenuItem& item)
{
    return !(item.flags & ItemDisabled) && item.kind != ItemFrame;
}

// The hot letter of a label, 0 when it has none.
int hotLetter(const char* label)
{
    for (const char* p = label; *p; ++p)
        if (p[0] == '&' && p[1])
            return uint8_t(p[1]);
    return 0;
}

}  // namespace

void FastMenu::open(MenuPage* page)
{
    page_ = page;
    if (!page)
        return;
    settle(page->current, true);
    gfx_.fillBox(page->x * CellWidth, page->y * CellHeight, page->width * CellWidth, page->height * CellHeight,
                 page->backColour);
    drawFrame(page->x, page->y, page->width, page->height, page->title, page->textColour, page->backColour,
              DoubleLine);
    drawItems();
    gfx_.present();
}

void FastMenu::settle(MenuItem* start, bool forward)
{
    MenuItem* item = start;
    while (!mayBeCurrent(*item)) {
        item = forward ? item->next : item->prev;
        if (item == start)
            return;
    }
    page_->current = item;
}

int FastMenu::handleKey(const KeySym& key)
{
    if (!page_)
        return 0;
    MenuItem& current = *page_->current;
    const bool leftShift = key.mod & KMOD_LSHIFT;
    switch (key.sym) {
    case KEY_ESCAPE:
        page_ = nullptr;
        return 0;
    case KEY_RETURN:
    case KEY_SPACE:
        activate(current);
        break;
    case KEY_DOWN:
    case KEY_RIGHT:
    case KEY_UP:
    case KEY_LEFT:
    case KEY_TAB: {
        const bool forward = key.sym == KEY_DOWN || key.sym == KEY_RIGHT || (key.sym == KEY_TAB && !leftShift);
        settle(forward ? current.next : current.prev, forward);
        break;
    }
    default: {
        MenuItem* item = &current;
        do {
            const int hot = hotLetter(item->label);
            if (hot && mayBeCurrent(*item) && (hot & ~0x20) == (key.sym & ~0x20)) {
                page_->current = item;
                activate(*item);
                break;
            }
            item = item->next;
        } while (item != &current);
        break;
    }
    }
    if (!page_)
        return 0;
    drawItems();
    gfx_.present();
    return 1;
}

void FastMenu::activate(MenuItem& item)
{
    if (!mayBeCurrent(item))
        return;
    switch (item.kind) {
    case ItemRadio:
        *item.target = item.value;
        break;
    case ItemCheck:
        *item.target = *item.target ? 0 : 1;
        break;
    case ItemAction:
        if (item.action)
            item.action(*page_);
        break;
    default:
        // No page has text or number fields, so nothing edits them in place.
        break;
    }
    if (item.flags & ItemCloses)
        page_ = nullptr;
}

void FastMenu::drawItems()
{
    MenuItem* const first = page_->current;
    MenuItem* item = first;
    do {
        drawItem(*item);
        item = item->next;
    } while (item != first);
}

void FastMenu::drawFrame(int x, int y, int width, int height, const char* title, uint32_t fg, uint32_t bg,
                         FrameStyle style)
{
    static constexpr uint8_t doubleLine[6] = {201, 205, 187, 186, 200, 188};
    static constexpr uint8_t singleLine[6] = {218, 196, 191, 179, 192, 217};
    const uint8_t* const c = style == DoubleLine ? doubleLine : singleLine;
    if (width < 2 || height < 2)
        return;

    std::string top(width, char(c[1]));
    top.front() = char(c[0]);
    top.back() = char(c[2]);
    for (int i = 0; title[i] && i < width - 2; ++i)
        top[1 + i] = title[i];
    gfx_.printText(x * CellWidth, y * CellHeight, top.c_str(), fg, bg);

    for (int row = 1; row < height - 1; ++row) {
        gfx_.drawChar(x * CellWidth, (y + row) * CellHeight, c[3], fg, bg);
        gfx_.drawChar((x + width - 1) * CellWidth, (y + row) * CellHeight, c[3], fg, bg);
    }

    std::string bottom(width, char(c[1]));
    bottom.front() = char(c[4]);
    bottom.back() = char(c[5]);
    gfx_.printText(x * CellWidth, (y + height - 1) * CellHeight, bottom.c_str(), fg, bg);
}

void FastMenu::drawItem(const MenuItem& item)
{
    uint32_t fg = (item.flags & ItemDisabled) ? page_->disabledColour : page_->textColour;
    uint32_t bg = page_->backColour;
    const int x = page_->x + item.x, y = page_->y + item.y;
    if (item.kind == ItemFrame) {
        drawFrame(x, y, item.width, item.height, item.label, fg, bg, SingleLine);
        return;
    }
    // A greyed item's letter does nothing, so it does not stand out either.
    uint32_t hotColour = (item.flags & ItemDisabled) ? fg : HotLetterColour;
    if (&item == page_->current && mayBeCurrent(item)) {
        std::swap(fg, bg);
        hotColour = HotLetterHighlighted;
    }

    std::string text;
    switch (item.kind) {
    case ItemAction:
        text = std::string("[") + item.label + "]";
        break;
    case ItemCheck:
        text = std::string("[") + (*item.target ? 'x' : ' ') + "] " + item.label;
        break;
    case ItemRadio:
        text = std::string("(") + (*item.target == item.value ? '*' : ' ') + ") " + item.label;
        break;
    default:
        text = item.label;
        break;
    }

    int cells = 0;
    for (size_t i = 0; i < text.size() && cells < item.width; ++i) {
        const bool hot = text[i] == '&' && i + 1 < text.size();
        if (hot)
            ++i;
        gfx_.drawChar((x + cells) * CellWidth, y * CellHeight, uint8_t(text[i]), hot ? hotColour : fg, bg);
        ++cells;
    }
}
