#pragma once
// SIGINT and SIGTERM end the program the way closing its window does, also
// while a dialog is up: the dialogs give way, and then changed disks are
// offered for saving as at every other way out.

#include <QObject>
#include <functional>

class QSocketNotifier;

class QuitSignals : public QObject {
public:
    // keepDialogs, when it answers true, leaves the dialogs up (the question
    // about a changed disk that a way out asks is itself the answer).
    explicit QuitSignals(std::function<bool()> keepDialogs = {});
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // A signal came since the last call.
    bool take();

private:
    void closeDialogs();

    QSocketNotifier* notifier_ = nullptr;
    std::function<bool()> keepDialogs_;
};
