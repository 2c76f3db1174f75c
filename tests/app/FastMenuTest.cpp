// The F4 menu in the real application, read back from the frame buffer the
// way a user reads it: text, marks, highlight and hot letters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FastMenu.h"
#include "app/Tovel.h"
#include "config/Settings.h"
#include "machine/Computer.h"
#include "app/GfxControl.h"
#include "support/AppTest.h"
#include "support/ScreenText.h"

namespace {

// Colours are 0xRRGGBB, the form in which the frame buffer is read back. On the F4 page plain text
// is white on blue and a hot letter yellow; the highlight swaps to blue on white with its hot
// letter red.
constexpr uint32_t Blue = 0x0000FF, White = 0xFFFFFF, Grey = 0x808080, Red = 0xFF0000, Yellow = 0xFFFF00;

// Box-drawing glyphs of the font as the characters they show.
std::string readable(const std::string& cells)
{
    // The codes are those of code page 437, one byte per cell, while the glyphs here are several
    // bytes long in UTF-8. The result can therefore be longer than the number of cells read, so
    // positions in it are not screen columns.
    static const std::pair<uint8_t, const char*> lines[] = {
        {201, "╔"}, {205, "═"}, {187, "╗"}, {186, "║"}, {200, "╚"}, {188, "╝"},
        {218, "┌"}, {196, "─"}, {191, "┐"}, {179, "│"}, {192, "└"}, {217, "┘"},
    };
    std::string text;
    for (const char c : cells) {
        std::string shown(1, c);
        // The cast matters where char is signed: 201 would then compare as -55 and no frame glyph
        // would be found. A byte outside the table keeps its own character.
        for (const auto& [code, glyph] : lines)
            if (uint8_t(c) == code)
                shown = glyph;
        text += shown;
    }
    return text;
}

// Without a newline find gives npos, and substr then returns the whole text.
std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// The fixture for the tests below. The highlight lives in the global page's current pointer and so
// outlasts a test; the fixture remembers where it began and puts it back, which lets each test
// count its moves from Pentagon 128k.
class Menu : public support::AppTest {
protected:
    static void SetUpTestSuite()
    {
        AppTest::SetUpTestSuite();
        // Taken once, before a test of this suite has moved the highlight.
        initial_ = fastSettingsPage.current;
    }
    void TearDown() override
    {
        // Many tests end with the menu still open. It is closed here, before the highlight is put
        // back and the base class tidies up.
        app_->menu->open(nullptr);
        fastSettingsPage.current = initial_;
        AppTest::TearDown();
    }

    // Goes through the application's own key handling, so pausing, resuming and the reset key take
    // part.
    static void press(int sym, unsigned mod = 0) { app_->onKeyDown({sym, mod, 0}); }
    // Goes straight to the menu, past the application. The tests expect 1 while the menu stays
    // open, even for a key that does nothing, and 0 when the key closed it or it was closed
    // already.
    static int menuKey(int sym, unsigned mod = 0) { return app_->menu->handleKey({sym, mod, 0}); }

    // The page's rows of cells as they read on screen, from its top-left cell.
    static std::string pageText(const MenuPage& page = fastSettingsPage)
    {
        // A page is placed and sized in character cells of 8 by 16 pixels. The origin is turned
        // into pixels here, while width and height stay counts of cells.
        return readable(fontText(*app_->gfx, page.x * 8, page.y * 16, page.width, page.height));
    }
    // Column and row count from the corner of the screen, not of the page. The F4 page starts at
    // cell (15, 6), so its first radio button, two cells in and two down, opens at (17, 8).
    static FontCell cell(int column, int row) { return fontCellAt(*app_->gfx, column * 8, row * 16); }

    // The text of the highlighted cells, the only ones not on the page's background.
    static std::string highlighted(const MenuPage& page = fastSettingsPage)
    {
        // Cells are gathered from the whole page, so a highlight left behind by a move would show
        // up as extra text. With nothing highlighted, find_last_not_of gives npos, adding 1 wraps
        // to 0, and the result is empty.
        std::string text;
        for (int row = page.y; row < page.y + page.height; ++row)
            for (int col = page.x; col < page.x + page.width; ++col) {
                const FontCell c = cell(col, row);
                // The background decides, not the text colour: a hot letter inside the highlight
                // has a colour of its own but shares the highlight's background, so it is kept.
                if (c.bg != page.backColour)
                    text += c.c;
            }
        // Trailing blanks belong to a highlight only when the label has them.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    // The marks of the radio buttons, one character per row of each column.
    static std::string marks(int column)
    {
        std::string text;
        // These rows hold the six models. The reset column has five targets, so its sixth
        // character stays blank: with the defaults, marks(18) is a star and five blanks, and
        // marks(42) has its star in second place.
        for (int row = 8; row <= 13; ++row)
            text += cell(column, row).c;
        return text;
    }
    static MenuItem* item(const char* label)
    {
        // The items are linked in a ring, so the search may begin at the current one. The label
        // must be one on the page, spelled as stored, with the & before its hot letter.
        MenuItem* it = fastSettingsPage.current;
        while (std::string(it->label) != label)
            it = it->next;
        return it;
    }

    inline static MenuItem* initial_ = nullptr;
};

TEST_F(Menu, F4PausesAndShowsThePageWithPentagon128Highlighted)
{
    press(KEY_F4);
    EXPECT_EQ(app_->pauseState, Paused);
    EXPECT_EQ(app_->menu->openPage(), &fastSettingsPage);
    EXPECT_EQ(pageText(),
              "╔Fast settings═══════════════════════════════════╗\n"
              "║┌Memory────────────────┐┌System────────────────┐║\n"
              "║│(*) Pentagon 128k     ││( ) Reset to Basic48  │║\n"
              "║│( ) Scorpion 256k     ││(*) Reset to Basic128 │║\n"
              "║│( ) Pentagon 512k     ││( ) Reset to TrDOS    │║\n"
              "║│( ) ATM Turbo 512k    ││( ) Reset to Cache    │║\n"
              "║│( ) Profi 1024k       ││( ) Reset to RAM      │║\n"
              "║│( ) Scorpion 1024k    ││                      │║\n"
              "║│                      ││[x] Ext commands set  │║\n"
              "║│                      ││[ ] Exact Z80         │║\n"
              "║└──────────────────────┘└──────────────────────┘║\n"
              "║┌Sound─────────────────────────────────────────┐║\n"
              "║│[ ] TurboSound [x] Band-limited [ ] Real clock│║\n"
              "║└──────────────────────────────────────────────┘║\n"
              "║┌Tape──────────────────────────────────────────┐║\n"
              "║│[x] Load at once       [x] Fast forward       │║\n"
              "║│[ ] Auto start         [x] Tape sound         │║\n"
              "║│[x] Wait for loader                           │║\n"
              "║└──────────────────────────────────────────────┘║\n"
              "║┌Disks, input and window───────────────────────┐║\n"
              "║│[ ] Boot disks         [x] Gamepad            │║\n"
              "║│( ) Window 1x (*) 2x ( ) 3x ( ) 4x            │║\n"
              "║└──────────────────────────────────────────────┘║\n"
              "╚════════════════════════════════════════════════╝");
    EXPECT_EQ(highlighted(), "(*) Pentagon 128k");
    EXPECT_EQ(cell(17, 8).fg, Blue) << "inverse video";
    EXPECT_EQ(cell(17, 9).fg, White);
    EXPECT_EQ(cell(17, 9).bg, Blue);

    // The hot letters stand out on the item's own background.
    struct Hot {
        int column, row;
        char c;
        uint32_t fg, bg;
    };
    // Positions are screen cells. The '1' of Pentagon 128k is 13 characters into an item that
    // starts at column 17, hence column 30. That item has the highlight, so it alone expects red
    // on white.
    for (const Hot h : {Hot{30, 8, '1', Red, White}, Hot{32, 9, '6', Yellow, Blue}, Hot{21, 11, 'A', Yellow, Blue},
                        Hot{60, 8, '8', Yellow, Blue}, Hot{54, 9, 'B', Yellow, Blue},
                        Hot{45, 14, 'E', Yellow, Blue}, Hot{21, 23, 'W', Yellow, Blue}}) {
        const FontCell c = cell(h.column, h.row);
        EXPECT_EQ(c.c, h.c);
        EXPECT_EQ(c.fg, h.fg) << h.c;
        EXPECT_EQ(c.bg, h.bg) << h.c;
    }
    // Pixel (124, 164) is inside cell (15, 10), on the page's left border, at a spot the frame
    // glyph leaves in the background colour.
    EXPECT_EQ(shown(15 * 8 + 4, 10 * 16 + 4), Blue) << "the window shows the menu without a step";

    const uint64_t frames = app_->computer->frameTicksTotal;
    app_->step();
    EXPECT_EQ(app_->computer->frameTicksTotal, frames) << "the machine waits while the menu is open";
    EXPECT_EQ(firstLine(pageText()), "╔Fast settings═══════════════════════════════════╗");
}

// Alt+F4 is the way out, never the menu as well.
TEST_F(Menu, AltF4DoesNotOpenTheMenu)
{
    for (const unsigned alt : {unsigned(KMOD_LALT), unsigned(KMOD_RALT)}) {
        app_->onKeyDown({KEY_F4, alt, 0});
        EXPECT_EQ(app_->menu->openPage(), nullptr) << alt;
        EXPECT_EQ(app_->pauseState, Running) << alt;
    }
}

// Moving never changes a setting and never rests on a frame.
TEST_F(Menu, MovesSkipTheFramesAndWrapAroundTheRing)
{
    struct Case {
        const char* from;
        int sym;
        unsigned mod;
        const char* to;
    };
    // The left column names an item as stored, the right one as it reads on screen, mark included.
    // Up from the first item and down from the last meet, so the ring has no end. Tab goes
    // backwards with the left Shift and forwards with the right one.
    const Case cases[] = {
        {"Scorpion 102&4k", KEY_DOWN, 0, "( ) Reset to Basic48"},
        {"Scorpion 102&4k", KEY_RIGHT, 0, "( ) Reset to Basic48"},
        {"Scorpion 102&4k", KEY_TAB, 0, "( ) Reset to Basic48"},
        {"Reset to Basic4&8", KEY_UP, 0, "( ) Scorpion 1024k"},
        {"Reset to Basic4&8", KEY_LEFT, 0, "( ) Scorpion 1024k"},
        {"Reset to Basic4&8", KEY_TAB, KMOD_LSHIFT, "( ) Scorpion 1024k"},
        {"Reset to Basic4&8", KEY_TAB, KMOD_RSHIFT, "(*) Reset to Basic128"},
        {"&Ext commands set", KEY_DOWN, 0, "[ ] Exact Z80"},
        {"E&xact Z80", KEY_DOWN, 0, "[ ] TurboSound"},
        {"Real cloc&k", KEY_DOWN, 0, "[x] Load at once"},
        {"Tape s&ound", KEY_DOWN, 0, "[x] Wait for loader"},
        {"&Wait for loader", KEY_DOWN, 0, "[ ] Boot disks"},
        {"&Gamepad", KEY_DOWN, 0, "( ) Window 1x"},
        {"4x", KEY_DOWN, 0, "(*) Pentagon 128k"},
        {"Pentagon &128k", KEY_UP, 0, "( ) 4x"},
        {"Reset to &RAM", KEY_DOWN, 0, "[x] Ext commands set"},
    };
    press(KEY_F4);
    for (const Case& c : cases) {
        // This moves the highlight without drawing anything. The key that follows has to move on
        // from here and also clear the highlight drawn for the case before, or highlighted() would
        // return both.
        fastSettingsPage.current = item(c.from);
        EXPECT_EQ(menuKey(c.sym, c.mod), 1);
        EXPECT_EQ(highlighted(), c.to) << c.from << " key " << c.sym;
    }
    // The highlight has been on many items by now, yet the model, the reset target and the switch
    // still have their first values.
    EXPECT_EQ(settings.memoryModel, Pent128);
    EXPECT_EQ(settings.resetTo, ResetBasic128);
    EXPECT_EQ(settings.extCommands, 1);
}

TEST_F(Menu, AHotLetterInEitherCaseChoosesItsItem)
{
    struct Case {
        int sym;
        unsigned mod;
        const char* highlight;
        int model, resetTo;
    };
    // The cases build on each other. Choosing a reset target leaves the model alone, so ATM512
    // stays through '8', 't' and 'B' until '4' picks another. A key that belongs to no item leaves
    // both the highlight and the settings as they were.
    const Case cases[] = {
        {'p', 0, "(*) Profi 1024k", Profi1024, ResetBasic128},
        {'P', KMOD_LSHIFT, "(*) Profi 1024k", Profi1024, ResetBasic128},
        {'a', 0, "(*) ATM Turbo 512k", ATM512, ResetBasic128},
        {'8', 0, "(*) Reset to Basic48", ATM512, ResetBasic48},
        {'t', 0, "(*) Reset to TrDOS", ATM512, ResetTrDos},
        {'B', 0, "(*) Reset to Basic128", ATM512, ResetBasic128},
        {'4', 0, "(*) Scorpion 1024k", Scorp1024, ResetBasic128},
        {'z', 0, "(*) Scorpion 1024k", Scorp1024, ResetBasic128},  // no item's letter
        {KEY_F12, 0, "(*) Scorpion 1024k", Scorp1024, ResetBasic128},
    };
    press(KEY_F4);
    for (const Case& c : cases) {
        EXPECT_EQ(menuKey(c.sym, c.mod), 1) << "key " << c.sym;
        EXPECT_EQ(highlighted(), c.highlight) << "key " << c.sym;
        EXPECT_EQ(settings.memoryModel, c.model) << "key " << c.sym;
        EXPECT_EQ(settings.resetTo, c.resetTo) << "key " << c.sym;
    }
    EXPECT_EQ(app_->computer->cpu.pc, 0) << "F12 reached the menu, not the reset";
}

// The sound switches tick and untick by their letters, at once in the settings.
TEST_F(Menu, TheSoundSwitchesToggleByTheirLetters)
{
    press(KEY_F4);
    struct Case {
        int key;
        int* setting;
        int after;
    };
    // TurboSound and the real clock start off and band limiting starts on, so one press turns each
    // round. The capital 'S' then switches TurboSound back off.
    for (const Case& c : {Case{'s', &settings.turboSound, 1}, Case{'l', &settings.bandLimited, 0},
                          Case{'k', &settings.realClock, 1}, Case{'S', &settings.turboSound, 0}}) {
        EXPECT_EQ(menuKey(c.key), 1);
        EXPECT_EQ(*c.setting, c.after) << char(c.key);
    }
    EXPECT_EQ(highlighted(), "[ ] TurboSound");
    // The other two switches are put back by hand; TurboSound is already off after the fourth
    // case.
    settings.bandLimited = 1;
    settings.realClock = 0;
}

TEST_F(Menu, SpaceReturnAndTheHotLetterToggleTheExtendedCommands)
{
    press(KEY_F4);
    // Up past the scales, the disk, input, tape and sound switches and the exact Z80.
    for (int i = 0; i < 16; ++i)
        menuKey(KEY_UP);
    ASSERT_EQ(highlighted(), "[x] Ext commands set");
    // From 1 the five keys give 0, 1, 0, 1, 0. The capital letter toggles like the small one.
    const int keys[] = {KEY_SPACE, KEY_SPACE, KEY_RETURN, 'e', 'E'};
    int expected = 1;
    for (const int key : keys) {
        expected = !expected;
        EXPECT_EQ(menuKey(key), 1);
        EXPECT_EQ(settings.extCommands, expected) << "key " << key;
        // The item starts at column 41 with its bracket, so the tick is in column 42.
        EXPECT_EQ(cell(42, 14).c, expected ? 'x' : ' ') << "key " << key;
    }
}

TEST_F(Menu, TheHotLetterTogglesTheExactZ80)
{
    press(KEY_F4);
    // The second press switches it off again, so the setting ends as it began.
    for (const int expected : {1, 0}) {
        EXPECT_EQ(menuKey('x'), 1);
        EXPECT_EQ(highlighted(), expected ? "[x] Exact Z80" : "[ ] Exact Z80");
        EXPECT_EQ(settings.exactZ80, expected);
    }
}

// Every item is redrawn after a choice, so the old mark goes at once.
TEST_F(Menu, EveryRadioMarkFollowsAChoice)
{
    // Key, and the marks of the model and reset columns that follow.
    struct Case {
        int sym;
        const char* models;
        const char* resets;
    };
    // Each string has one star, so a mark left on the old button fails the case as surely as a
    // missing new one. The reset marks must hold still while a model is chosen, and the other way
    // round.
    const Case cases[] = {
        {'6', " *    ", " *    "}, {'2', "  *   ", " *    "}, {'a', "   *  ", " *    "},
        {'p', "    * ", " *    "}, {'4', "     *", " *    "}, {'1', "*     ", " *    "},
        {'8', "*     ", "*     "}, {'t', "*     ", "  *   "}, {'c', "*     ", "   *  "},
        {'r', "*     ", "    * "}, {'b', "*     ", " *    "},
    };
    press(KEY_F4);
    for (const Case& c : cases) {
        menuKey(c.sym);
        EXPECT_EQ(marks(18), c.models) << "key " << char(c.sym);
        EXPECT_EQ(marks(42), c.resets) << "key " << char(c.sym);
    }
    // Return on a highlighted radio button chooses it too.
    menuKey(KEY_UP);
    // The 'b' above left the highlight on Reset to Basic128. The first Up reached Reset to
    // Basic48, and this one crosses into the model column to its last item, Scorpion 1024k.
    menuKey(KEY_UP);
    menuKey(KEY_RETURN);
    EXPECT_EQ(marks(18), "     *");
    EXPECT_EQ(settings.memoryModel, Scorp1024);
}

TEST_F(Menu, EscapeClosesAndTheMachineRunsOnWithThePictureBack)
{
    // A machine that stops at once keeps a black picture.
    app_->computer->memory.writeByte(0x8000, 0xF3);  // DI
    // With interrupts disabled the frame interrupt cannot end the HALT, so the program never draws
    // and the pixel taken below can be compared again later.
    app_->computer->memory.writeByte(0x8001, 0x76);  // HALT
    app_->computer->cpu.pc = 0x8000;
    app_->step();
    // Pixel (200, 200) is in cell (25, 12), well inside the area the menu covers.
    const uint32_t picture = app_->gfx->pixel(200, 200);
    // If the picture were blue here, the later comparison could not tell it from the menu's
    // background.
    ASSERT_NE(picture, Blue);

    FastMenu& menu = *app_->menu;
    // Opened directly, without F4, to check the menu's own answers apart from the application's
    // pause state.
    menu.open(&fastSettingsPage);
    EXPECT_EQ(menu.handleKey({KEY_ESCAPE, 0, 0}), 0);
    EXPECT_EQ(menu.openPage(), nullptr);
    EXPECT_EQ(menu.handleKey({KEY_DOWN, 0, 0}), 0) << "a closed menu uses no key";

    press(KEY_F4);
    press(KEY_PAUSE);
    EXPECT_EQ(menu.openPage(), &fastSettingsPage) << "Pause goes to the open menu";
    EXPECT_EQ(app_->pauseState, Paused);
    menuKey(KEY_DOWN);
    // Sent through the application, since closing the menu must also start the resume. That takes
    // two stages: Resuming now, Running after the next step.
    press(KEY_ESCAPE);
    EXPECT_EQ(menu.openPage(), nullptr);
    EXPECT_EQ(app_->pauseState, Resuming) << "the same press resumes";
    app_->step();
    ASSERT_EQ(app_->pauseState, Running);

    press(KEY_F4);
    EXPECT_EQ(highlighted(), "( ) Scorpion 256k") << "the highlight stays where it was";
    press(KEY_ESCAPE);
    const uint64_t frames = app_->computer->frameTicksTotal;
    app_->step();
    EXPECT_EQ(app_->pauseState, Running);
    EXPECT_GT(app_->computer->frameTicksTotal, frames);
    EXPECT_EQ(app_->gfx->pixel(200, 200), picture) << "the picture is drawn over the menu";
    EXPECT_EQ(shown(200, 200), picture) << "and the window shows it";
    // The same border pixel that the F4 test finds blue must now match the frame buffer again.
    EXPECT_EQ(shown(15 * 8 + 4, 10 * 16 + 4), app_->gfx->pixel(15 * 8 + 4, 10 * 16 + 4));
}

TEST_F(Menu, TheChosenModelAndResetTargetTakeEffect)
{
    Computer& computer = *app_->computer;
    press(KEY_F4);
    menuKey('2');  // Pentagon 512K: #7FFD bits 6 and 7 page the upper RAM
    menuKey('8');  // reset into 48K BASIC
    press(KEY_ESCAPE);
    app_->step();
    ASSERT_EQ(app_->pauseState, Running);

    // Bit 6 counts as 8 on top of the page number in the low three bits, which are 0 here, so page
    // 8 appears at C000.
    computer.bus.writePort(0x7FFD, 0x40);
    EXPECT_EQ(computer.memory.pageC000, 8);
    // A value other than 0, so that the 0 found after F12 can come only from the reset.
    computer.cpu.pc = 0x1234;
    press(KEY_F12);
    EXPECT_EQ(computer.cpu.pc, 0);
    EXPECT_EQ(computer.memory.currentRomSlot(), 1) << "48K BASIC";

    press(KEY_F4);
    menuKey('6');  // Scorpion 256K: #1FFD bit 4 pages the upper RAM
    menuKey('t');
    press(KEY_ESCAPE);
    app_->step();
    // Bit 4 of this port adds 8 in the same way, again with the low bits at 0.
    computer.bus.writePort(0x1FFD, 0x10);
    EXPECT_EQ(computer.memory.pageC000, 8);
    press(KEY_F12);
    EXPECT_TRUE(computer.memory.pagingFlags & TrDos);
    EXPECT_EQ(computer.memory.currentRomSlot(), 2) << "TR-DOS";

    // ED FD answers A = 1 only while the emulator's own instructions are on.
    computer.memory.writeByte(0x8000, 0xED);
    computer.memory.writeByte(0x8001, 0xFD);
    // The instructions are on at first, so the first 'e' switches them off and the second on
    // again.
    for (const int on : {0, 1}) {
        press(KEY_F4);
        menuKey('e');
        press(KEY_ESCAPE);
        // This step hands the new setting over and runs the machine, so the registers are set
        // after it and a single instruction is executed by hand.
        app_->step();
        computer.cpu.pc = 0x8000;
        // A is the high byte of af. It starts at 0, so a 1 there must come from the instruction.
        computer.cpu.af = 0;
        computer.cpu.step();
        EXPECT_EQ(computer.cpu.af >> 8, on) << "extended instructions " << on;
    }
}

// An opened snapshot's model is the machine's until the user picks another:
// the steps that hand the settings over leave it alone till then.
TEST_F(Menu, ASnapshotsModelStaysUntilTheUserPicksOne)
{
    Computer& computer = *app_->computer;
    press(KEY_F4);
    menuKey('6');  // Scorpion 256K
    press(KEY_ESCAPE);
    app_->step();
    ASSERT_EQ(computer.memory.model(), Scorp256);

    // This changes the machine but not settings.memoryModel, so the two differ from here on.
    // Handing the setting over at each step regardless would bring Scorpion 256K back.
    computer.setModel(Pent512);  // as opening a snapshot does
    app_->step();
    app_->step();
    EXPECT_EQ(computer.memory.model(), Pent512);
    EXPECT_EQ(settings.memoryModel, Scorp256);

    press(KEY_F4);
    menuKey('1');  // Pentagon 128K
    press(KEY_ESCAPE);
    app_->step();
    EXPECT_EQ(computer.memory.model(), Pent128);
    EXPECT_EQ(computer.config.model, Pent128);
}

// The engine on a page of its own: greyed items, an action that closes the
// menu, and a page where nothing may take the highlight.
int calls = 0;
MenuPage* calledWith = nullptr;
// Stands in for an item's action: it counts the runs and keeps the page it was given, so a test
// can see both that it ran and for which page.
void countCall(MenuPage& page)
{
    ++calls;
    calledWith = &page;
}

// Item positions count from the page's corner: Off at (1, 1) on a page at (2, 2) is drawn at cell
// (3, 3), and the frame at (12, 1) begins at (14, 3).
MenuRing<5> testItems({
    {"&Off", ItemAction, ItemDisabled, nullptr, countCall, 1, 1, 10, 0, nullptr, nullptr, 0},
    {"&Go", ItemAction, 0, nullptr, countCall, 1, 2, 10, 0, nullptr, nullptr, 0},
    {"&Never", ItemCheck, ItemDisabled, &settings.evenM1, nullptr, 1, 3, 10, 0, nullptr, nullptr, 0},
    {"&Done", ItemAction, ItemCloses, nullptr, countCall, 1, 4, 10, 0, nullptr, nullptr, 0},
    {"Box", ItemFrame, ItemDisabled, nullptr, nullptr, 12, 1, 6, 4, nullptr, nullptr, 0},
});
// The page starts on its first item, which is disabled, so opening it has to look for another one
// to highlight.
MenuPage testPage = {"Test", &testItems.items[0], 2, 2, 20, 6, White, Grey, Blue};

TEST_F(Menu, DisabledItemsAreGreyAndSkippedAndAnActionMayClose)
{
    FastMenu& menu = *app_->menu;
    // The counter is shared with the next test, so each starts it afresh.
    calls = 0;
    menu.open(&testPage);
    EXPECT_EQ(highlighted(testPage), "[Go]") << "opening passes the greyed item";
    EXPECT_EQ(fontText(*app_->gfx, 3 * 8, 3 * 16, 5), "[Off]");
    EXPECT_EQ(cell(3, 3).fg, Grey);
    EXPECT_EQ(cell(4, 3).fg, Grey) << "so is its letter, which does nothing";
    EXPECT_EQ(cell(14, 3).fg, Grey) << "a greyed frame";

    EXPECT_EQ(menu.handleKey({KEY_DOWN, 0, 0}), 1);
    EXPECT_EQ(highlighted(testPage), "[Done]") << "down passes the greyed check box";
    EXPECT_EQ(menu.handleKey({KEY_UP, 0, 0}), 1);
    EXPECT_EQ(highlighted(testPage), "[Go]");
    // Going up from Go meets Off, then wraps round to the frame, and comes to rest on Done.
    EXPECT_EQ(menu.handleKey({KEY_UP, 0, 0}), 1);
    EXPECT_EQ(highlighted(testPage), "[Done]") << "up passes the frame and the greyed item";

    // The greyed check box points at this real setting, so its value is kept to show that 'n'
    // leaves it alone.
    const int evenM1 = settings.evenM1;
    EXPECT_EQ(menu.handleKey({'o', 0, 0}), 1);
    EXPECT_EQ(menu.handleKey({'n', 0, 0}), 1);
    EXPECT_EQ(calls, 0) << "a greyed item's letter does nothing";
    EXPECT_EQ(settings.evenM1, evenM1);

    EXPECT_EQ(menu.handleKey({'g', 0, 0}), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledWith, &testPage);
    EXPECT_EQ(menu.openPage(), &testPage);
    EXPECT_EQ(menu.handleKey({KEY_RETURN, 0, 0}), 1);
    EXPECT_EQ(calls, 2);

    // The action still runs, as the count of 3 shows; the 0 says that the menu has closed.
    EXPECT_EQ(menu.handleKey({'d', 0, 0}), 0) << "the closing item closes";
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(menu.openPage(), nullptr);
}

// This frame is not marked disabled, so it must be passed over for being a frame. With the other
// item disabled, the search for a place has to end after finding none.
MenuRing<2> deadItems({
    {"A", ItemFrame, 0, nullptr, nullptr, 1, 1, 6, 3, nullptr, nullptr, 0},
    {"&Bee", ItemAction, ItemDisabled, nullptr, countCall, 8, 1, 6, 0, nullptr, nullptr, 0},
});
MenuPage deadPage = {"Dead", &deadItems.items[0], 2, 2, 16, 5, White, Grey, Blue};

TEST_F(Menu, APageWithNothingToHighlightStillOpensAndTakesKeys)
{
    FastMenu& menu = *app_->menu;
    calls = 0;
    menu.open(&deadPage);
    EXPECT_EQ(highlighted(deadPage), "");
    // The keys are still used up, with 1 as the answer, though none of them has an item to act on:
    // neither the moves, nor the disabled item's letter, nor Space.
    for (const int key : {int(KEY_DOWN), int(KEY_UP), int('b'), int(KEY_SPACE)}) {
        EXPECT_EQ(menu.handleKey({key, 0, 0}), 1) << key;
        EXPECT_EQ(highlighted(deadPage), "") << key;
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(firstLine(pageText(deadPage)), "╔Dead══════════╗");
}

// A scale chosen in the menu gives the window its new size at the next step.
TEST_F(Menu, AScaleChosenSizesTheWindow)
{
    press(KEY_F4);
    fastSettingsPage.current = item("3x");
    menuKey(KEY_RETURN);
    press(KEY_ESCAPE);
    app_->step();
    EXPECT_EQ(settings.videoScale, 3);
    // The picture is 320 by 240 at scale 1, so 3x gives 960 by 720 and 2x a width of 640.
    EXPECT_EQ(app_->gfx->width(), 960);
    EXPECT_EQ(app_->gfx->height(), 720);
    // Back to the usual scale, with a step to let the window follow.
    settings.videoScale = 2;
    app_->step();
    EXPECT_EQ(app_->gfx->width(), 640);
}

}  // namespace
