#pragma once

// The shapes of text the text engine's benchmarks time: fixed pseudo-random texts, the
// same in every run.

#include "rules/codepage.h"

#include <functional>
#include <vector>

#include <QString>

class Source {
public:
    char16_t Letter() { return u"abcdefghijklmnopqrstuvwxyz"[Next() % 26]; }
    char16_t Digit() { return u"0123456789ABCDEF"[Next() % 16]; }
    unsigned Next()
    {
        seed_ = seed_ * 1103515245u + 12345u;
        // The high half, 0 to 65535: the low bits of such a generator repeat after very few steps,
        // which a remainder would show.
        return seed_ >> 16;
    }

private:
    unsigned seed_ = 12345;
};

inline QString Words(qsizetype size, Source& s, bool lines)
{
    QString text;
    text.reserve(size + 16);
    qsizetype line = 0;
    while (text.size() < size) {
        const unsigned length = 1 + s.Next() % 10;
        for (unsigned i = 0; i < length; ++i)
            text += s.Letter();
        line += length + 1;
        // The limit, 20 to 59, is drawn afresh after each word, so a line has 20 to 69 characters
        // before its break.
        if (lines && line > 20 + qsizetype(s.Next() % 40)) {
            text += u'\n';
            line = 0;
        } else {
            text += u' ';
        }
    }
    return text;
}

// Words with the punctuation of prose, where the line-breaking rules are asked.
inline QString Prose(qsizetype size, Source& s)
{
    static const char16_t* const marks[] = {u" ", u" ", u" ", u" ", u", ", u". ", u"-", u" (", u") ", u"; "};
    QString text;
    text.reserve(size + 16);
    while (text.size() < size) {
        const unsigned length = 1 + s.Next() % 10;
        for (unsigned i = 0; i < length; ++i)
            text += s.Letter();
        text += QString::fromUtf16(marks[s.Next() % 10]);
    }
    return text;
}

inline QString Run(qsizetype size, Source& s, qsizetype run, bool hex)
{
    QString text;
    text.reserve(size + 16);
    while (text.size() < size) {
        // The size check cuts the last run short: size 12 with run 4 gives 4, 4 and 2 characters,
        // each run followed by a space, 13 in all.
        for (qsizetype i = 0; i < run && text.size() < size; ++i)
            text += hex ? s.Digit() : s.Letter();
        text += u' ';
    }
    return text;
}

inline QString SpacedDump(qsizetype size, Source& s)
{
    QString text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += s.Digit();
        text += s.Digit();
        text += u' ';
    }
    return text;
}

// Random bytes of the code page (no NUL, which no control holds), as pasted from a binary
// file: line breaks, controls, symbols and letters of every kind, few two alike in a row.
inline QString CodePageBytes(qsizetype size, Source& s)
{
    static const QString page = [] {
        QString all;
        for (int byte = 1; byte < 256; ++byte)
            all += QString::fromStdU16String(CodePageToUtf16(std::string(1, char(byte))));
        return all;
    }();
    QString text(size, Qt::Uninitialized);
    for (QChar& c : text)
        c = page[s.Next() % 255];
    return text;
}

struct Shape {
    const char* name;
    std::function<QString(qsizetype, Source&)> make;
};

inline std::vector<Shape> TextShapes()
{
    return {
        {"words", [](qsizetype n, Source& s) { return Words(n, s, false); }},
        {"lines", [](qsizetype n, Source& s) { return Words(n, s, true); }},
        {"prose", [](qsizetype n, Source& s) { return Prose(n, s); }},
        {"run", [](qsizetype n, Source& s) { return Run(n, s, n, false); }},
        {"dense", [](qsizetype n, Source& s) { return Run(n, s, n, true); }},
        {"spaced", [](qsizetype n, Source& s) { return SpacedDump(n, s); }},
        {"4000", [](qsizetype n, Source& s) { return Run(n, s, 4000, false); }},
        {"bytes", [](qsizetype n, Source& s) { return CodePageBytes(n, s); }},
    };
}
