/*
 * Copies values both ways between Qt widgets and a Settings object, each pair described by a
 * Binding whose schema row finds the field and whose Shows value picks the widget class and the
 * conversion. Bindings::add sets the range of sliders and spin boxes and queues the binding;
 * Bindings::load and store then run through the queue in that order. Numeric kinds reach the
 * setting through number(), texts and colours through the row's field directly. The casts to
 * widget classes are unchecked, so a binding's kind must fit its widget.
 */
#include "ui/SettingsBinding.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cstdlib>

namespace options {

namespace {

// The row's field function only finds where a value lives; reading through
// it changes nothing.
schema::Field fieldOf(const Binding& b, const Settings& s) { return b.row->field(const_cast<Settings&>(s)); }
// The reference points into s itself, so store() assigns through it. Only for rows whose field has
// ints, with part inside that list.
int& number(const Binding& b, const Settings& s) { return *fieldOf(b, s).ints[size_t(b.part)]; }

// The number a line edit of digits holds; 0 when it holds none.
int digitsValue(const QWidget* edit)
{
    // toUInt refuses the whole text if any of it is not a number: " 50 " gives 50 after trimming,
    // while "", "-5" and "12a" give 0.
    bool ok = false;
    const unsigned v = static_cast<const QLineEdit*>(edit)->text().trimmed().toUInt(&ok);
    return ok ? int(v) : 0;
}

// The caption of a colour button: each of red, green and blue 64 brighter,
// wrapping round, so that it shows on any colour.
QColor captionColour(QColor c) { return QColor((c.red() + 64) & 255, (c.green() + 64) & 255, (c.blue() + 64) & 255); }

}  // namespace

// Stops the program on an unknown key, so callers may bind the result without a check.
const schema::Row& row(const char* section, const char* key)
{
    const schema::Row* r = schema::find(section, key);
    if (!r)
        std::abort();
    return *r;
}

void paintColour(QWidget* widget, unsigned colour)
{
    auto* button = static_cast<QPushButton*>(widget);
    const QColor c = QColor::fromRgb(colour & 0xFFFFFF);
    // With the wrap, a channel of 200 becomes 264 & 255 = 8, and one of 0 becomes 64.
    const QColor caption = captionColour(c);
    QPalette p = button->palette();
    p.setColor(QPalette::Button, c);
    p.setColor(QPalette::ButtonText, caption);
    button->setPalette(p);
    // The style sheet is what every style paints; the palette is what the
    // colour is read back from.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; font-weight: bold;"
                                         " border: 1px solid #606060;"
                                         " border-radius: 3px; padding: 4px 10px; }"
                                         "QPushButton:focus { border: 2px solid #3070d0; }")
                              .arg(c.name(), caption.name()));
}

// Drops the alpha byte that rgb() sets, giving back the 0xRRGGBB form paintColour takes.
unsigned paintedColour(const QWidget* button) { return button->palette().color(QPalette::Button).rgb() & 0xFFFFFF; }

void Binding::load(const Settings& s) const
{
    switch (shows) {
    case Shows::Flag:
        static_cast<QAbstractButton*>(widget)->setChecked(number(*this, s) != 0);
        break;
    case Shows::FlagInverted:
        static_cast<QAbstractButton*>(widget)->setChecked(number(*this, s) == 0);
        break;
    case Shows::Choice:
        static_cast<QAbstractButton*>(widget)->setChecked(number(*this, s) == match);
        break;
    case Shows::Number:
        // Sliders and spin boxes have no common base with setValue, so what is not a slider is
        // taken for a spin box. Both clamp to their range: a setting outside it shows as the
        // nearest limit, and that limit is what store() writes back.
        if (auto* slider = qobject_cast<QAbstractSlider*>(widget))
            slider->setValue(number(*this, s));
        else
            static_cast<QSpinBox*>(widget)->setValue(number(*this, s));
        break;
    case Shows::Digits:
        static_cast<QLineEdit*>(widget)->setText(QString::number(number(*this, s)));
        break;
    case Shows::Text:
        static_cast<QLineEdit*>(widget)->setText(QString::fromStdString(*fieldOf(*this, s).text));
        break;
    case Shows::Path:
        static_cast<QLineEdit*>(widget)->setText(QString::fromLocal8Bit(fieldOf(*this, s).text->c_str()));
        break;
    case Shows::Index:
        static_cast<QComboBox*>(widget)->setCurrentIndex(number(*this, s));
        break;
    case Shows::ItemData: {
        auto* list = static_cast<QComboBox*>(widget);
        // findData gives -1 for a value not in the list; the first entry is chosen instead, and a
        // later store() writes that entry's value. The list must be filled before this runs.
        list->setCurrentIndex(std::max(list->findData(number(*this, s)), 0));
        break;
    }
    case Shows::Colour:
        paintColour(widget, (*fieldOf(*this, s).colours)[size_t(part)]);
        break;
    }
}

void Binding::store(Settings& s) const
{
    switch (shows) {
    case Shows::Flag:
        number(*this, s) = static_cast<QAbstractButton*>(widget)->isChecked();
        break;
    case Shows::FlagInverted:
        number(*this, s) = !static_cast<QAbstractButton*>(widget)->isChecked();
        break;
    case Shows::Choice:
        // The radio buttons of one choice share a row and differ in match. Those that are off must
        // not write, or they would overwrite the value of the one that is on.
        if (static_cast<QAbstractButton*>(widget)->isChecked())
            number(*this, s) = match;
        break;
    case Shows::Number:
        if (auto* slider = qobject_cast<QAbstractSlider*>(widget))
            number(*this, s) = slider->value();
        else
            number(*this, s) = static_cast<QSpinBox*>(widget)->value();
        break;
    case Shows::Digits:
        number(*this, s) = digitsValue(widget);
        break;
    case Shows::Text:
        *row->field(s).text = static_cast<QLineEdit*>(widget)->text().toStdString().substr(0, Settings::maxText);
        break;
    case Shows::Path:
        *row->field(s).text =
            static_cast<QLineEdit*>(widget)->text().trimmed().toLocal8Bit().toStdString().substr(0, Settings::maxText);
        break;
    case Shows::Index: {
        // A list without the setting's entry shows nothing, and OK keeps the value.
        const int index = static_cast<QComboBox*>(widget)->currentIndex();
        if (index >= 0)
            number(*this, s) = index;
        break;
    }
    case Shows::ItemData:
        number(*this, s) = static_cast<QComboBox*>(widget)->currentData().toInt();
        break;
    case Shows::Colour:
        (*row->field(s).colours)[size_t(part)] = paintedColour(widget);
        break;
    }
}

// Read from the widget, not the row; empty for every kind but Number.
std::optional<std::pair<int, int>> Binding::range() const
{
    if (shows != Shows::Number)
        return std::nullopt;
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget))
        return std::pair{slider->minimum(), slider->maximum()};
    auto* spin = static_cast<QSpinBox*>(widget);
    return std::pair{spin->minimum(), spin->maximum()};
}

void Bindings::add(const schema::Row& row, QWidget* widget, Shows shows, int part, int match)
{
    // The range has to be set before the first load, since setValue clamps: with Qt's default
    // slider range of 0 to 99, a value of 200 would show as 99.
    if (shows == Shows::Number) {
        if (auto* slider = qobject_cast<QAbstractSlider*>(widget))
            slider->setRange(row.low, row.high);
        else
            static_cast<QSpinBox*>(widget)->setRange(row.low, row.high);
    }
    // Keeps the addresses of the row and the widget without owning them, so both must outlive
    // their use here.
    bindings_.push_back({&row, part, widget, shows, match});
}

void Bindings::load(const Settings& s) const
{
    for (const Binding& b : bindings_)
        b.load(s);
}

void Bindings::store(Settings& s) const
{
    // Where two bindings write the same value, the later one wins.
    for (const Binding& b : bindings_)
        b.store(s);
}

}  // namespace options
