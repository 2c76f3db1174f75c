#include <QApplication>
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/QuitSignals.h"
#include "app/Tovel.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "config/UserFolder.h"
#include "devices/Keyboard.h"
#include "formats/FormatList.h"
#include "tape/TapeDeck.h"
#include "ui/DialogHost.h"
#include "ui/OptionsDlg.h"

namespace {

constexpr const char* UsageLine = "Usage: %s [OPTION]... [FILE]\n";

// The whole manual in brief; the manual page is made from this text.
void usage(const char* self)
{
    printf(UsageLine, self);
    printf("Emulates the ZX Spectrum 128 family: Pentagon 128 and 512, Scorpion 256 and\n"
           "1024, ATM Turbo 512 and Profi 1024, with the AY sound chip, the Kempston\n"
           "joystick and mouse and the Beta Disk interface running TR-DOS.\n"
           "\n"
           "Keys:\n"
           "  F1                      the options dialog: settings, drives, ROM images\n"
           "  F2                      save a snapshot, or drive A's disk as .trd\n"
           "  F3                      open a file (or drop it on the window)\n"
           "  F4                      the on-screen Fast settings menu\n"
           "  F6                      play or stop the tape (Shift+F6: rewind it)\n"
           "  F8                      screenshot, scrshotNNN.bmp in the current folder\n"
           "  F11                     NMI (Right Shift+F11: into TR-DOS)\n"
           "  F12                     reset (Right Shift: into TR-DOS, Left Shift: into\n"
           "                          48K BASIC)\n"
           "  Num Lock                fast mode on and off\n"
           "  Pause                   pause; Pause or Escape goes on\n"
           "  Delete                  the debugger (Escape leaves it)\n"
           "  Left Alt+Right Alt      give the mouse and keyboard back to the desktop; a\n"
           "                          click in the window takes them again\n"
           "  Left Alt+Right Alt+Enter  full screen on and off\n"
           "  Alt+F4                  quit, as closing the window, SIGTERM and SIGINT do;\n"
           "                          changed disks are offered for saving first\n"
           "\n"
           "Exit status:\n"
           "  0 when the program was closed, 1 when there is no display to open a window\n"
           "  on, 2 for a bad option.\n"
           "\n"
           "Options:\n"
           "  -c, --configure FILE    read the settings file FILE over the usual one\n"
           "                          (again for more)\n"
           "  -f, --fullscreen        start in full-screen mode\n"
           "      --home              work in the folder of your own settings file\n"
           "                          (~/.config/tovel): screenshots and new tapes go there\n"
           "      --tape-save FILE.tap  the ROM's SAVE adds its blocks to FILE.tap\n"
           "      --remote PORT       serve DeZog over DZRP on TCP port PORT of 127.0.0.1\n"
           "      --symbols FILE      labels for the debugger from a symbol or map file\n"
           "  -?, --help              print this text and exit\n"
           "      --version           print the version and exit\n"
           "\n"
           "Files:\n"
           "  FILE, named last, opens at the start as F3 opens a file:\n"
           "\n"
           "%s"
           "  tovel.ini               the settings, from the current folder when it is there\n"
           "  ~/.config/tovel/tovel.ini\n"
           "                          else your own ($XDG_CONFIG_HOME/tovel/tovel.ini),\n"
           "                          made on the first start from the installed defaults,\n"
           "                          /usr/share/tovel/tovel.ini; the first line printed\n"
           "                          names the file read, and F1 shows it\n"
           "  /usr/share/spectrum-roms/\n"
           "                          the free OpenSE BASIC ROM (Debian's package\n"
           "                          opense-basic), which the defaults name; 128K and\n"
           "                          TR-DOS ROM images are your own (F1, ROMs tab)\n",
           formatListText().c_str());
}

// The usage line alone after a line naming what is wrong, on standard error.
int badOption(const char* self, const std::string& option, const std::string& why)
{
    fprintf(stderr, "%s: bad option '%s': %s\n", self, option.c_str(), why.c_str());
    fprintf(stderr, UsageLine, self);
    fprintf(stderr, "Try '%s --help' for more.\n", self);
    return 2;
}

// A file that names a key layout loads it at once, so the last one named that
// can be read sets the key map.
void loadSettingsAndLayout(const char* fileName)
{
    std::string layout;
    loadSettings(fileName, layout);
    if (!layout.empty())
        Keyboard::loadLayout(layout);  // a file that cannot be read keeps the map as it is
}

// Qt ends a program it cannot give a display with an abort and a core dump.
// While the application object is being made its messages are held back:
// a fatal one becomes the program's own line and exit status 1, the others
// are passed on once it stands.
std::vector<std::pair<QtMsgType, QString>> heldMessages;

void holdQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        const char* display = getenv("DISPLAY");
        fprintf(stderr, "tovel: no display to open a window on (Qt cannot use DISPLAY=%s)\n",
                display ? display : "");
        fflush(stdout);
        _exit(1);
    }
    heldMessages.emplace_back(type, text);
}

bool set(const char* name)
{
    const char* value = getenv(name);
    return value && *value;
}

// Why no window can be opened, or empty when SDL found a display. Without a
// driver asked for by name, SDL falls back to drawing nowhere: that is no
// display either.
std::string noDisplay()
{
    const bool asked = set("SDL_VIDEODRIVER");
    if (!asked && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    // An X display alone: Wayland's library would only add its own complaint.
    if (!asked && !set("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    const char* display = getenv("DISPLAY");
    const std::string where = std::string("DISPLAY=") + (display ? display : "");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return where + ": " + SDL_GetError();
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (!asked && (driver == "offscreen" || driver == "dummy"))
        return "none answers at " + where;
    return {};
}

}  // namespace

int tovelMain(int argc, char** argv, const std::function<void(Tovel&)>& started)
{
    const char* self = argv[0];
    // The options in order, each with its value, applied once the settings
    // file is read: a later -c overrides an earlier -f and the reverse.
    std::vector<std::pair<std::string, std::string>> options;
    std::string file;
    bool home = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-?") {
            usage(self);
            return 0;
        }
        if (a == "--version") {
            printf("tovel %s\n", TOVEL_VERSION);
            return 0;
        }
        if (a == "--home") {
            home = true;
        } else if (a == "-f" || a == "--fullscreen") {
            options.emplace_back(a, std::string());
        } else if (a == "-c" || a == "--configure" || a == "--tape-save" || a == "--remote" || a == "--symbols") {
            if (i + 1 >= argc)
                return badOption(self, a, "it needs a value");
            const std::string value = argv[++i];
            if (a == "--remote") {
                char* end = nullptr;
                const long port = strtol(value.c_str(), &end, 10);
                if (value.empty() || *end || port < 1 || port > 65535)
                    return badOption(self, a, "'" + value + "' is not a port number (1 to 65535)");
            }
            options.emplace_back(a, value);
        } else if (a.size() > 1 && a[0] == '-') {
            return badOption(self, a, "no such option");
        } else if (i == argc - 1) {
            file = a;
        } else {
            return badOption(self, a, "only the last argument names a file to open");
        }
    }

    // No display: one line and status 1, before anything else is said.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const std::string why = noDisplay();
    if (!why.empty()) {
        fprintf(stderr, "tovel: no display to open a window on (%s)\n", why.c_str());
        SDL_Quit();
        return 1;
    }
    int status = 0;
    {
        const QtMessageHandler before = qInstallMessageHandler(holdQtMessage);
        QApplication qtApp(argc, argv);
        qInstallMessageHandler(before);

        if (home) {
            // File names are made absolute first, so they still name the same files.
            std::vector<std::string> names;
            for (auto& [option, value] : options)
                if (option != "--remote" && !value.empty())
                    names.push_back(value);
            names.push_back(file);
            const std::string problem = enterUserFolder(userFolder(), installedSettings(), names);
            if (!problem.empty()) {
                printf("%s; working in the current folder\n", problem.c_str());
            } else {
                size_t n = 0;
                for (auto& [option, value] : options)
                    if (option != "--remote" && !value.empty())
                        value = names[n++];
                file = names[n];
            }
        }
        const SettingsChoice choice = chooseSettingsFile(true);
        if (choice.path.empty())
            puts("No settings file: the built-in settings");
        else
            loadSettingsAndLayout(choice.path.c_str());
        if (!choice.note.empty())
            puts(choice.note.c_str());
        // What Qt had to say comes after the settings file is named.
        fflush(stdout);
        for (const auto& [type, text] : heldMessages)
            qt_message_output(type, QMessageLogContext(), text);
        heldMessages.clear();

        for (const auto& [option, value] : options) {
            if (option == "-f" || option == "--fullscreen") {
                settings.fullScreen = 1;
            } else if (option == "-c" || option == "--configure") {
                loadSettingsAndLayout(value.c_str());
            } else if (option == "--remote") {
                settings.remotePort = atoi(value.c_str());
            } else if (option == "--tape-save") {
                const std::string refusal = TapeDeck::saveRefusal(value);
                if (refusal.empty())
                    settings.tapeSaveFile = value;
                else
                    printf("--tape-save %s: %s, ignored\n", value.c_str(), refusal.c_str());
            } else if (option == "--symbols") {
                settings.symbolsFile = value;
            }
        }
        if (!file.empty())
            settings.autoloadFile = file;

        {
            // Its dialogs are Qt's, so it goes while Qt is still there.
            Tovel app;
            theApp = &app;
            // Named whole, wherever the program goes from here.
            std::error_code e;
            app.settingsFile = choice.path.empty() ? std::string() : std::filesystem::absolute(choice.path, e).string();
            app.dialogs->options->settingsFile = app.settingsFile;
            QuitSignals onSignal([&app] { return app.askingToQuit; });
            status = runMainLoop(&app, [&](Tovel& t) {
                t.quitSignals = &onSignal;
                if (started)
                    started(t);
            });
            theApp = nullptr;
        }
    }
    SDL_Quit();
    puts("See you later!");
    return status;
}
