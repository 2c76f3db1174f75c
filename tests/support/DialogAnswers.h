#pragma once
// Answers the modal dialogs of the real application as a user would: each
// dialog that comes up gets the next answer in turn.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace support {

using Answer = std::function<void(QWidget*)>;

class DialogAnswers {
public:
    explicit DialogAnswers(std::vector<Answer> answers) : answers_(std::move(answers))
    {
        // The timers are the application's: a program run whole takes them
        // down with its Qt, before these answers go.
        timer_ = new QTimer(QCoreApplication::instance());
        giveUp_ = new QTimer(QCoreApplication::instance());
        QObject::connect(timer_, &QTimer::timeout, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            // A new box may take the place in memory of the last one, gone.
            if (!dialog || dialog == last_ || next_ == answers_.size())
                return;
            last_ = dialog;
            answers_[next_++](dialog);
        });
        timer_->start(10);
        // A dialog nobody answers would hang the test program: close it and fail.
        giveUp_->setSingleShot(true);
        QObject::connect(giveUp_, &QTimer::timeout, [] {
            while (QWidget* w = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "unanswered dialog " << w->objectName().toStdString();
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
                else
                    w->close();
                QApplication::processEvents();
            }
        });
        giveUp_->start(20000);
    }
    ~DialogAnswers()
    {
        delete timer_;
        delete giveUp_;
    }
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;
    size_t answered() const { return next_; }

private:
    std::vector<Answer> answers_;
    size_t next_ = 0;
    QPointer<QWidget> last_;
    QPointer<QTimer> timer_;
    QPointer<QTimer> giveUp_;
};

// Clicks a button once the answer has returned, so that a dialog the click
// opens is answered by the next answer.
inline void clickLater(QAbstractButton* button) { QTimer::singleShot(0, button, &QAbstractButton::click); }

inline Answer chooseFile(const std::string& path)
{
    return [path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(path));
        // Typed too: a name the list of files hides is not selected.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QString::fromStdString(path));
        static_cast<QDialog*>(dialog)->accept();  // as the Save or Open button does
    };
}

// Presses a message box's button and notes "title: text".
inline Answer pressButton(QMessageBox::StandardButton button, std::vector<std::string>* shown)
{
    return [=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr) << w->objectName().toStdString();
        shown->push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
        box->button(button)->click();
    };
}

}  // namespace support
