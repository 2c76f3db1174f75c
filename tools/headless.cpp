// Runs the machine without a window or paced sound: for tests, benchmarks
// and scripted sessions.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "config/UserFolder.h"
#include "debugger/Debugger.h"
#include "devices/KeyMap.h"
#include "devices/Keyboard.h"
#include "devices/Typist.h"
#include "formats/FileFormats.h"
#include "formats/FormatList.h"
#include "machine/Computer.h"
#include "remote/DzrpServer.h"
#include "sound/SoundOutput.h"
#include "video/FrameBuffer.h"
#include "video/Recorder.h"
#include "z80/Disassembler.h"

namespace {

void usage(const char* self)
{
    // What --save takes, from the formats' table.
    std::string saved;
    for (const FileFormat& f : fileFormats()) {
        if (f.save)
            saved += (saved.empty() ? "" : ", ") + std::string(f.extension) +
                     (f.kind == FileKind::Snapshot ? " a snapshot" : " drive A's disk");
    }
    printf("Usage: %s [options] [file]\n"
           "\n"
           "Runs Tovel without a window and without paced sound.\n"
           "\n"
           "Exit status:\n"
           "  0 when all was done, 1 when a file could not be read, loaded or written (the\n"
           "  run ends at the first that cannot be read or loaded; an SCL archive of which\n"
           "  only some files could be added runs, and --save can keep what it held), 2 for\n"
           "  a bad option.\n"
           "\n"
           "Options:\n"
           "  -c, --configure FILE   read the settings file FILE over the usual one (again\n"
           "                         for each -c)\n"
           "  --frames N             run N frames (default 50)\n"
           "  --fast                 fast mode: draw only the last frame; no keyboard and no sound,\n"
           "                         so not with --type, --wav or --record\n"
           "  --screenshot FILE.bmp  write the picture after the run (PNG when FILE ends in .png)\n"
           "  --wav FILE.wav         record the sound of the run (normal mode only)\n"
           "  --record FILE          record picture and sound of the run, a picture for each\n"
           "                         frame (normal mode only): FILE.mp4 H.264 and AAC,\n"
           "                         FILE.mkv lossless FFV1 and FLAC, FILE.webm VP9 and Opus,\n"
           "                         FILE.gif the picture alone; 320x240 times VIDEO/Scale\n"
           "  --type TEXT            type TEXT on the keyboard (newline is Return, a sign Symbol\n"
           "                         Shift with its key, {NAME} the host key of that name in a key\n"
           "                         layout file, {{ a brace, {WAIT N} N frames with no key),\n"
           "                         starting at frame --type-at N (default 100); the run lasts\n"
           "                         until it is typed\n"
           "  --save FILE            after the run save as F2 does: the extension of FILE says what,\n"
           "                         %s (any letter case)\n"
           "  --tape-save FILE.tap   the ROM's SAVE adds its blocks to FILE.tap (default: a new\n"
           "                         tovelNNN.tap in the current folder)\n"
           "  --break ADDR           a debugger breakpoint at ADDR (again for more); the run\n"
           "                         ends when the machine stops there, with the debugger shown\n"
           "  --remote PORT          serve DeZog over DZRP on TCP port PORT of 127.0.0.1 (as\n"
           "                         DEBUG/RemotePort): wait for a client before the first frame,\n"
           "                         run as it says, and end the run when it closes\n"
           "  --symbols FILE         labels for the debugger from a symbol or map file\n"
           "                         (LABEL: EQU NNNN, LABEL = NNNN, NNNN LABEL)\n"
           "  --break-if ADDR:COND   a breakpoint at ADDR (a label too) that stops only when COND\n"
           "                         holds (A==#3F && (HL)!=0: the debugger's conditions)\n"
           "  --watch WATCH          a watchpoint as the debugger's w key takes it\n"
           "                         ([port] r|w|rw FIRST[-LAST|,COUNT][/MASK] [if COND])\n"
           "  --bench                print frames, host seconds, frames per second, real-time factor\n"
           "  --disassemble START:COUNT\n"
           "                         after the run print COUNT instructions from START as the\n"
           "                         debugger shows them: address, bytes from column 6, mnemonic\n"
           "                         from column 18 (again for each --disassemble)\n"
           "  --help                 print this text and exit\n"
           "  --version              print the version and exit\n"
           "\n"
           "An address ADDR or START is 1 to 4 hex digits, bare or after 0x, # or $:\n"
           "8000, 0x8000, #8000 and $8000 are the same.\n"
           "\n"
           "Files:\n"
           "  A file named last is opened as tovel opens it; a disk the machine changed\n"
           "  and that was not saved with --save is saved at the end under a new name in\n"
           "  the current folder. A tape starts loading as in tovel; the run keeps its\n"
           "  number of frames, and a tape still playing at the end is cut off there,\n"
           "  which the last line says.\n"
           "\n"
           "%s"
           "  tovel.ini              the settings, from the current folder when it is there\n"
           "  ~/.config/tovel/tovel.ini\n"
           "                         else the file tovel makes for you\n"
           "                         ($XDG_CONFIG_HOME/tovel/tovel.ini); tovel-headless\n"
           "                         never makes it: without it, it reads the installed\n"
           "                         defaults, /usr/share/tovel/tovel.ini, or starts from\n"
           "                         the built-in settings; the first line printed names\n"
           "                         the file read\n",
           self, saved.c_str(), formatListText().c_str());
}

// One to four hex digits, bare or after 0x, # or $, as assemblers and the
// debugger's listings write an address.
bool parseAddress(const char* text, uint16_t* out)
{
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    else if (text[0] == '#' || text[0] == '$')
        ++text;
    const size_t digits = strlen(text);
    if (digits < 1 || digits > 4)
        return false;
    unsigned v = 0;
    for (size_t i = 0; i < digits; ++i) {
        if (!isxdigit(static_cast<unsigned char>(text[i])))
            return false;
        v = v * 16 + unsigned(isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0'
                                                                            : tolower(text[i]) - 'a' + 10);
    }
    *out = uint16_t(v);
    return true;
}

// Decimal digits alone, 0 to a billion: a step counts its frames in an int.
bool parseCount(const char* text, long* out)
{
    if (!isdigit(static_cast<unsigned char>(*text)))
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (errno || *end || v > 1000000000)
        return false;
    *out = v;
    return true;
}

struct Listing {
    uint16_t start;
    long count;
};

// "START:COUNT": START an address, COUNT 1 to 65536.
bool parseListing(const char* text, Listing* out)
{
    const char* colon = strchr(text, ':');
    long count = 0;
    if (!colon || !parseAddress(std::string(text, colon).c_str(), &out->start) || !parseCount(colon + 1, &count) ||
        count < 1 || count > 65536)
        return false;
    out->count = count;
    return true;
}

// The lines as the debugger's code panel lays them out, without its
// mark of the program counter.
void printListing(const Memory& memory, const Listing& listing)
{
    uint16_t address = listing.start;
    std::string text;
    for (long i = 0; i < listing.count; ++i) {
        const uint16_t next = disasm::disassemble(memory, address, text);
        const std::string bytes = disasm::formatBytes(memory, address, uint16_t(next - address));
        printf("%04X  %-12s%s\n", address, bytes.c_str(), text.c_str());
        address = next;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    long frames = 50;
    bool fast = false, bench = false;
    long typeAt = 100;
    long remotePort = -1;  // -1: as the settings say
    std::string screenshot, wavFile, recordFile, typed, saveAs;
    std::vector<uint16_t> breakpoints;
    std::vector<std::string> breakIfs, watches;  // checked once the labels are loaded
    std::string symbolsFile;
    std::vector<const char*> configFiles;  // read over the usual settings file in order
    std::vector<Listing> listings;

    // Names the option and says what is wrong with it; then the usage line.
    auto bad = [&](const char* option, const std::string& why) {
        fprintf(stderr, "%s: bad option '%s': %s\n", argv[0], option, why.c_str());
        fprintf(stderr, "Usage: %s [options] [file]\nTry '%s --help' for more.\n", argv[0], argv[0]);
        return 2;
    };
    static const char* const takesValue[] = {"--frames",  "--screenshot", "--wav",   "--type",   "--type-at",
                                             "--save",    "--break",      "--remote", "--symbols", "--break-if",
                                             "--watch",   "--disassemble", "--tape-save", "--record"};
    const std::string addressForms = "1 to 4 hex digits, bare or after 0x, # or $: 8000, 0x8000, #8000";
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!strcmp(a, "--help") || !strcmp(a, "-?")) {
            usage(argv[0]);
            return 0;
        }
        if (!strcmp(a, "--version")) {
            printf("tovel-headless %s\n", TOVEL_VERSION);
            return 0;
        }
        if (!strcmp(a, "-c") || !strcmp(a, "--configure")) {
            // As in tovel: the next argument, whatever it is.
            if (i + 1 >= argc)
                return bad(a, "it needs a value");
            configFiles.push_back(argv[++i]);
            continue;
        }
        const bool valued = std::any_of(std::begin(takesValue), std::end(takesValue),
                                        [&](const char* name) { return !strcmp(a, name); });
        if (valued && i + 1 >= argc)
            return bad(a, "it needs a value");
        const char* value = valued ? argv[++i] : nullptr;
        if (!strcmp(a, "--frames") || !strcmp(a, "--type-at")) {
            if (!parseCount(value, !strcmp(a, "--frames") ? &frames : &typeAt))
                return bad(a, std::string("'") + value + "' is not a number of frames (0 to 1000000000)");
        } else if (!strcmp(a, "--fast")) {
            fast = true;
        } else if (!strcmp(a, "--screenshot")) {
            screenshot = value;
        } else if (!strcmp(a, "--wav")) {
            wavFile = value;
        } else if (!strcmp(a, "--record")) {
            if (Recorder::kindOf(value) == Recorder::Kind::None)
                return bad(a, std::string("'") + value + "' does not end in .mp4, .mkv, .webm or .gif");
            recordFile = value;
        } else if (!strcmp(a, "--type")) {
            typed = value;
        } else if (!strcmp(a, "--save")) {
            saveAs = value;
        } else if (!strcmp(a, "--tape-save")) {
            const std::string refusal = TapeDeck::saveRefusal(value);
            if (!refusal.empty())
                return bad(a, std::string("'") + value + "': " + refusal);
            settings.tapeSaveFile = value;
        } else if (!strcmp(a, "--break")) {
            uint16_t at = 0;
            if (!parseAddress(value, &at))
                return bad(a, std::string("'") + value + "' is not an address (" + addressForms + ")");
            if (std::find(breakpoints.begin(), breakpoints.end(), at) == breakpoints.end())
                breakpoints.push_back(at);
        } else if (!strcmp(a, "--remote")) {
            if (!parseCount(value, &remotePort) || remotePort < 1 || remotePort > 65535)
                return bad(a, std::string("'") + value + "' is not a port number (1 to 65535)");
        } else if (!strcmp(a, "--symbols")) {
            symbolsFile = value;
        } else if (!strcmp(a, "--break-if")) {
            breakIfs.push_back(value);
        } else if (!strcmp(a, "--watch")) {
            watches.push_back(value);
        } else if (!strcmp(a, "--bench")) {
            bench = true;
        } else if (!strcmp(a, "--disassemble")) {
            Listing listing{};
            if (!parseListing(value, &listing))
                return bad(a, std::string("'") + value + "' is not START:COUNT (START an address, " + addressForms +
                                  "; COUNT 1 to 65536)");
            listings.push_back(listing);
        } else if (a[0] != '-' && i == argc - 1) {
            settings.autoloadFile = a;
        } else if (a[0] != '-') {
            return bad(a, "only the last argument names a file to open");
        } else {
            return bad(a, "no such option");
        }
    }

    std::vector<Typist::Stroke> strokes;
    std::string typingError;
    if (!Typist::parse(typed, strokes, typingError)) {
        fprintf(stderr, "%s: --type: %s\n", argv[0], typingError.c_str());
        return 2;
    }
    // Fast mode runs without the keyboard and without sound, as tovel does:
    // there would be nothing to type into and nothing to record.
    if (fast && !typed.empty())
        return bad("--type", "it needs normal mode, not --fast");
    if (fast && !wavFile.empty())
        return bad("--wav", "fast mode makes no sound to record; leave out --fast");
    if (fast && !recordFile.empty())
        return bad("--record", "fast mode shows only the last frame; leave out --fast");
    // Known before the run, so a long run is not wasted on a save that cannot happen.
    if (!saveAs.empty() && saveKind(saveAs.c_str()) == SaveKind::None) {
        fprintf(stderr, "%s: cannot save %s: %s\n", argv[0], saveAs.c_str(), saveRefusal(saveAs.c_str()).c_str());
        return 1;
    }

    // A run that cannot do what it was asked ends at once with status 1;
    // the part that failed has said why in one line.
    // A file that names a key layout loads it at once, so the last one named
    // that can be read sets the key map.
    // The file tovel would read, but a run of its own makes no settings
    // file for the user. None that can be read is fine: the defaults stay.
    std::string layout;
    const SettingsChoice choice = chooseSettingsFile(false);
    if (choice.path.empty())
        puts("No settings file: the built-in settings");
    else
        loadSettings(choice.path.c_str(), layout);
    if (!layout.empty())
        Keyboard::loadLayout(layout);
    for (const char* file : configFiles) {
        if (loadSettings(file, layout) != 0)
            return 1;
        if (!layout.empty())
            Keyboard::loadLayout(layout);
    }

    if (!symbolsFile.empty())
        settings.symbolsFile = symbolsFile;

    // The picture of every frame and the sound the output stage hands on;
    // made before the machine, whose sound it hears to the last.
    Recorder recorder;
    FrameBuffer gfx;
    // Nothing paces a headless run: the samples are kept or dropped at once.
    Computer computer(gfx, machineConfigFrom(settings), std::make_unique<SNDWav>(wavFile));
    // Shown when a breakpoint stops the run, so that a screenshot shows it.
    Debugger debugger(computer);
    // The sound manager puts the silent output in place of a WAV file it cannot open.
    SNDWav* wav = wavFile.empty() ? nullptr : dynamic_cast<SNDWav*>(&computer.soundManager.soundOutput());
    if (!wavFile.empty() && !wav)
        return 1;
    // An archive that went in only in part still runs, so that what it held
    // can be used and saved; the run ends with 1 all the same.
    const int opened = settings.autoloadFile.empty() ? LoadedWhole : openFile(computer, settings.autoloadFile.c_str());
    auto tellTapeNews = [&] {
        for (const std::string& line : computer.tape.takeNews())
            puts(line.c_str());
    };
    tellTapeNews();
    if (opened != LoadedWhole && opened != LoadedInPart)
        return 1;

    if (!recordFile.empty()) {
        if (!recorder.start(recordFile, Recorder::optionsFor(settings, computer.soundManager.frequency()))) {
            fprintf(stderr, "%s\n", recorder.error().c_str());
            return 1;
        }
        computer.soundManager.setTap([&](const uint32_t* samples, int count) { recorder.addSamples(samples, count); });
    }
    // A recording that fails (a full disk) ends there with a message; the run goes on.
    bool toldStop = false;
    auto recordFrame = [&] {
        if (recorder.active())
            recorder.addFrame(gfx);
        if (!recorder.error().empty() && !toldStop) {
            fprintf(stderr, "Recording stopped: %s\n", recorder.error().c_str());
            toldStop = true;
        }
    };

    const Typist typist(std::move(strokes), typeAt);
    if (!typed.empty())
        frames = std::max(frames, typist.endFrame() + 25);  // and time to answer the last key
    uint8_t keys[KeyStateSize] = {};
    Typist::MatrixKeys signs{};

    for (uint16_t address : breakpoints)
        computer.breakpoints.toggle(address);
    for (const std::string& b : breakIfs) {
        const size_t colon = b.find(':');
        const auto at = debugger.parseAddress(b.substr(0, colon));
        if (colon == std::string::npos || !at)
            return bad("--break-if", "'" + b + "' is not ADDR:CONDITION");
        const std::string error = debugger.setCondition(*at, 0, b.substr(colon + 1));
        if (!error.empty())
            return bad("--break-if", error);
    }
    for (const std::string& w : watches) {
        const std::string error = debugger.addWatch(w);
        if (!error.empty())
            return bad("--watch", error);
    }

    if (remotePort < 0)
        remotePort = settings.remotePort;
    std::unique_ptr<dzrp::Server> remote;
    if (remotePort > 0) {
        remote = std::make_unique<dzrp::Server>(computer);
        std::string why;
        if (!remote->listen(int(remotePort), settings.remoteAny != 0, &why)) {
            fprintf(stderr, "%s: cannot listen on port %ld: %s\n", argv[0], remotePort, why.c_str());
            return 1;
        }
        while (!remote->session())
            remote->poll(-1);
    }

    const auto start = std::chrono::steady_clock::now();
    if (remote) {
        // The client runs the machine: its frames, with what --type types,
        // until it closes.
        long f = 0;
        while (dzrp::Session* client = remote->session()) {
            if (!client->running()) {
                remote->poll(-1);
                continue;
            }
            typist.keysFor(f, keys, signs);
            const HostInput input{keys, 0, 0, 0, signs.data()};
            client->runStep(&input);
            recordFrame();
            ++f;
            remote->flush();
            remote->poll(0);
        }
        frames = f;
    } else if (fast) {
        // One step of fast mode: every frame runs, only the last is drawn.
        computer.fastSkip = int(frames) - 1;
        if (frames > 0)
            frames = computer.runStepFrames(nullptr);
        tellTapeNews();
    } else {
        long f = 0;
        for (; f < frames && !computer.debuggerActive; ++f) {
            typist.keysFor(f, keys, signs);
            const HostInput input{keys, 0, 0, 0, signs.data()};
            computer.runStepFrames(&input);
            recordFrame();
            tellTapeNews();
        }
        frames = f;
    }
    if (computer.debuggerActive)
        printf("Debugger at %04X\n", computer.cpu.pc);
    if (computer.tape.busy())
        printf("The run ended with the tape playing: cut off in block %u of %u after %ld frames\n",
               computer.tape.blockNumber(), computer.tape.blockCount(), frames);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (bench) {
        const double fps = seconds > 0 ? double(frames) / seconds : 0;
        printf("frames: %ld\nhost seconds: %.3f\nframes per second: %.1f\nreal-time factor: %.2f\n", frames,
               seconds, fps, fps / 50.0);
    }
    for (const Listing& l : listings)
        printListing(computer.memory, l);
    // Every output is still tried after one failed.
    bool failed = opened == LoadedInPart;
    if (!saveAs.empty() && saveFile(computer, saveAs.c_str()) != 0)
        failed = true;
    std::string reason;
    if (!screenshot.empty() && !gfx.writePicture(screenshot, &reason)) {
        fprintf(stderr, "Cannot write %s: %s\n", screenshot.c_str(), reason.c_str());
        failed = true;
    }
    if (!recorder.error().empty()) {
        failed = true;
    } else if (recorder.active()) {
        if (!recorder.finish()) {
            fprintf(stderr, "%s\n", recorder.error().c_str());
            failed = true;
        } else {
            printf("Recorded %lld frames to %s\n", static_cast<long long>(recorder.frames()), recorder.path().c_str());
        }
    }
    // The recording ends as a stream that stops does: faded to 0, no step.
    if (wav) {
        computer.soundManager.setPaused(true);
        if (!wav->finish())
            failed = true;
    }
    // The disks the run changed, not saved with --save, keep their changes
    // under names of their own; a disk that cannot be written fails the run.
    if (!computer.betaDisk.disks.saveChangedDisks())
        failed = true;
    if (computer.tape.failedSaves())
        failed = true;
    return failed ? 1 : 0;
}
