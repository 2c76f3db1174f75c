#include "app/QuitSignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t quitPending = 0;
int wakeFds[2] = {-1, -1};

// Only what a handler may do: a flag for the main loop, and a byte that
// wakes a dialog's event loop, which the main loop does not reach.
void onQuitSignal(int)
{
    quitPending = 1;
    const int saved = errno;
    if (wakeFds[1] >= 0) {
        const ssize_t written = write(wakeFds[1], "q", 1);
        (void)written;  // a full pipe already wakes the dialog
    }
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<bool()> keepDialogs) : keepDialogs_(std::move(keepDialogs))
{
    if (wakeFds[0] < 0 && pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        wakeFds[0] = wakeFds[1] = -1;
    if (wakeFds[0] >= 0) {
        notifier_ = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            while (read(wakeFds[0], bytes, sizeof bytes) > 0) {
            }
            closeDialogs();
        });
    }
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

bool QuitSignals::take()
{
    if (!quitPending)
        return false;
    quitPending = 0;
    return true;
}

void QuitSignals::closeDialogs()
{
    if (keepDialogs_ && keepDialogs_())
        return;
    // Innermost first: a box over the options dialog, then the dialog.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else
            w->close();
    }
}
