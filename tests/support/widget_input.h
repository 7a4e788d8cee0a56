#pragma once

// Input as a user gives it, for the widget tests and the benchmarks: into whatever has the
// keyboard focus, so that a test also proves where the focus is.

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QWidget>

// A user's click into a control: it takes the focus as a mouse click gives it.
inline void ClickInto(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(4, widget->height() / 2));
}

// Types Latin-1 keys into whatever has the keyboard focus.
inline void TypeKeys(const QString& keys)
{
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "nothing has the keyboard focus");
    QTest::keyClicks(focus, keys);
}

// Types text as key events carrying it, one code point at a time (a surrogate pair in one
// event, a line break as Return), into whatever has the focus at each key. QTest::keyClicks
// goes through Latin-1 and cannot type "€" or "Ω".
inline void TypeText(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus, "nothing has the keyboard focus");
        if (text.at(i) == u'\n') {
            QTest::keyClick(focus, Qt::Key_Return);
            continue;
        }
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
        const QString unit = text.mid(i, pair ? 2 : 1);
        const char16_t c = unit.at(0).unicode();
        const auto key = c < 0x80 && QChar(c).isLetterOrNumber() ? Qt::Key(QChar(c).toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, focus, key, unit, Qt::NoModifier);
        if (pair)
            ++i;
    }
}

// Pastes text with Ctrl+V into whatever has the focus.
inline void Paste(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "nothing has the keyboard focus");
    QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
}

// Puts a one-line field's caret before the character at position, as the user does with
// Home and Right; whatever was selected is deselected.
inline void PlaceCaret(QWidget* field, int position)
{
    QTest::keyClick(field, Qt::Key_Home);
    for (int i = 0; i < position; ++i)
        QTest::keyClick(field, Qt::Key_Right);
}
