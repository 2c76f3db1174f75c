#include <QApplication>
#include <SDL.h>
#include <cstdio>
#include <cstring>

#include "app/Tovel.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"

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
           "\n",
           TOVEL_VERSION, self);
}

}  // namespace

int tovelMain(int argc, char** argv, const std::function<void(Tovel&)>& started)
{
    loadSettings("tovel.ini");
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
            loadSettings(argv[i + 1]);
            i += 2;
        } else if (!strcmp(a, "-f") || !strcmp(a, "--fullscreen")) {
            settings.fullScreen = 1;
            ++i;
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
