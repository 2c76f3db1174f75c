#include <QApplication>
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Tovel.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "devices/Keyboard.h"
#include "devices/TapeDeck.h"

namespace {

void usage(const char* self)
{
    printf("Tovel version %s\n"
           "\n"
           "Build from:" __DATE__ " " __TIME__ "\n"
           "Usage:\n"
           "%s [parameters] [file]\n"
           "\n"
           "Parameters:\n"
           "-? --help -   this page\n"
           "-c --configure <file.ini> - use <file.ini> as a configure file (instead of tovel.ini)\n"
           "-f --fullscreen - run in fullscreen\n"
           "--tape-save <file.tap> - the ROM's SAVE adds its blocks to <file.tap>\n"
           "--remote <port> - serve DeZog over DZRP on TCP port <port> of 127.0.0.1\n"
           "--symbols <file> - labels for the debugger from a symbol or map file (DEBUG/Symbols)\n"
           "\n",
           TOVEL_VERSION, self);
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

}  // namespace

int tovelMain(int argc, char** argv, const std::function<void(Tovel&)>& started)
{
    loadSettingsAndLayout("tovel.ini");
    for (int i = 1; i < argc;) {
        const char* a = argv[i];
        if (!strcmp(a, "--help") || !strcmp(a, "-?")) {
            usage(argv[0]);
            return 0;
        }
        if (!strcmp(a, "-c") || !strcmp(a, "--configure")) {
            if (i + 1 >= argc) {
                loadSettings(nullptr);  // reported as a file that cannot be opened
                break;
            }
            loadSettingsAndLayout(argv[i + 1]);
            i += 2;
        } else if (!strcmp(a, "--remote") && i + 1 < argc) {
            char* end = nullptr;
            const long port = strtol(argv[i + 1], &end, 10);
            if (*argv[i + 1] && !*end && port >= 1 && port <= 65535)
                settings.remotePort = int(port);
            else
                printf("--remote needs a port number from 1 to 65535, not %s\n", argv[i + 1]);
            i += 2;
        } else if (!strcmp(a, "-f") || !strcmp(a, "--fullscreen")) {
            settings.fullScreen = 1;
            ++i;
        } else if (!strcmp(a, "--tape-save") && i + 1 < argc) {
            const std::string refusal = TapeDeck::saveRefusal(argv[i + 1]);
            if (refusal.empty())
                settings.tapeSaveFile = argv[i + 1];
            else
                printf("--tape-save %s: %s, ignored\n", argv[i + 1], refusal.c_str());
            i += 2;
        } else if (!strcmp(a, "--symbols") && i + 1 < argc) {
            settings.symbolsFile = argv[i + 1];
            i += 2;
        } else if (i == argc - 1) {
            settings.autoloadFile = a;
            break;
        } else {
            printf("Unknown parameter %s ignored\n", a);
            ++i;
        }
    }

    int status = 0;
    {
        QApplication qtApp(argc, argv);
        {
            // Its dialogs are Qt's, so it goes while Qt is still there.
            Tovel app;
            theApp = &app;
            status = runMainLoop(&app, started);
            theApp = nullptr;
        }
    }
    SDL_Quit();
    puts("See you later!");
    return status;
}
