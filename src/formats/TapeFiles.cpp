#include "formats/TapeFiles.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "config/Settings.h"
#include "devices/KeyMap.h"
#include "formats/FileFormats.h"
#include "io/InputFile.h"
#include "io/Text.h"
#include "machine/Computer.h"
#include "machine/TapeTraps.h"
#include "tape/Csw.h"
#include "tape/Tap.h"
#include "tape/TypedCommand.h"
#include "tape/Tzx.h"

namespace {

// Frames from a reset until each ROM listens to the keyboard, with room to spare.
constexpr int MenuWait = 130, BasicWait = 150;

// The 128K editor's menu offers "Tape Loader" (the last letter with bit 7).
bool hasTapeLoaderItem(const uint8_t* rom)
{
    static const uint8_t item[] = {'T', 'a', 'p', 'e', ' ', 'L', 'o', 'a', 'd', 'e', 'r' | 0x80};
    return rom && std::search(rom, rom + Memory::PageSize, std::begin(item), std::end(item)) != rom + Memory::PageSize;
}

}  // namespace

TapeParser tapeParserFor(const std::string& extension)
{
    return extension == ".tap" ? parseTap : extension == ".tzx" ? parseTzx : extension == ".csw" ? parseCsw : nullptr;
}

std::optional<TapeImage> readTapeFile(const std::string& extension, std::vector<uint8_t> bytes, std::string& why)
{
    const TapeParser parse = tapeParserFor(extension);
    if (!parse) {
        why = "a tape of unknown kind \"" + extension + "\"";
        return std::nullopt;
    }
    std::optional<TapeImage> image = parse(bytes, why);
    if (image) {
        image->extension = extension;
        image->file = std::move(bytes);
    }
    return image;
}

Outcome loadTape(Computer& computer, const char* path)
{
    const std::string head = "Loading " + std::string(path) + ": ";
    FileContents file = readFileUpTo(path, MaxTapeFile);
    if (!file) {
        if (file.fault == FileContents::Fault::TooLarge)
            return Outcome::refused(head + "Wrong file! (too large for a tape)");
        return Outcome::refused(head + "failed! (" + file.reason() + ")");
    }
    const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
    const size_t dot = name.rfind('.');
    std::string why;
    std::optional<TapeImage> image =
        readTapeFile(dot == std::string::npos ? std::string() : lower(name.substr(dot)), std::move(file.bytes), why);
    if (!image)
        return Outcome::refused(head + "Wrong file! (" + why + ")");
    computer.tape.insert(std::move(*image), name);
    startOpenedTape(computer);
    return Outcome::done(head + "Ok!");
}

void startOpenedTape(Computer& computer)
{
    TapeDeck& deck = computer.tape;
    const std::string what = deck.name() + ", " + std::to_string(deck.blockCount()) +
                             (deck.blockCount() == 1 ? " block" : " blocks");
    if (!deck.options.autoStart) {
        deck.say("Tape " + what + " in the deck: " +
                 (deck.options.detectLoader ? "it plays when a program loads" : "F6 plays it"));
        return;
    }
    Memory& memory = computer.memory;
    const uint8_t* basic48 = memory.romPage(1);
    if (!memory.romInSlot(1)) {
        deck.say("Tape " + what + " in the deck, but no ROM in the slots can load a tape");
        return;
    }
    // A loader the traps do not know reads the tape as it plays.
    const std::string pace = romLoadsTapes(basic48) ? "" : " in real time (the traps do not know this ROM's loader)";
    if (computer.config.resetTo != ResetBasic48 && hasTapeLoaderItem(memory.romPage(0))) {
        computer.reset(ResetBasic128);
        deck.typeThenPlay(MenuWait, {{{ZX_ENT, 0}}});
        deck.say("Tape " + what + ": reset, loading through the menu's Tape Loader" + pace);
        return;
    }
    const bool byKey = romTakesKeywordsByKey(basic48);
    computer.reset(ResetBasic48);
    deck.typeThenPlay(BasicWait, *basicCommand(LoadKeyword, byKey, "\"\""));
    deck.say("Tape " + what + ": reset into 48K BASIC, loading with LOAD \"\"" + (byKey ? "" : " spelt out") + pace);
}
