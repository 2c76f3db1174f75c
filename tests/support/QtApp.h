#pragma once
// The one Qt application object a test program may have, made on first use
// by whichever test needs it (the application's dialogs need one).

#include <QApplication>

namespace support {

inline QApplication& qtApplication()
{
    static int argc = 1;
    static char name[] = "tovel_app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

}  // namespace support
