#pragma once

// A sequence of user actions on a text control, written so that a person can read it and a
// test can replay it: a starting text, then tokens. A token is a key combination as
// QKeySequence writes it ("Ctrl+Shift+Left"), typed text in quotes ("ab\u00a0"), or
// clip"..." (the clipboard set to that text, as another program would). In quotes, \\, \"
// and \uXXXX stand for themselves; every character outside printable ASCII is written as
// \uXXXX, so that a replay survives a terminal and a shell.
//
// Shrink() cuts a failing script down to a short one that still fails: whole tokens first,
// in halves, quarters and so on, then characters of the text and of the typed tokens.

#include <functional>

#include <QString>
#include <QStringList>

struct KeyScript {
    QString text;
    QStringList keys;
    bool operator==(const KeyScript&) const = default;
};

inline QString EscapeText(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\' + QString(c);
        else if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

inline QString Quoted(const QString& text) { return u'"' + EscapeText(text) + u'"'; }

// The text of a quoted token (its opening quote at from), and where the token ends.
inline QString Unquote(const QString& line, qsizetype from, qsizetype* end)
{
    QString out;
    qsizetype i = from + 1;
    for (; i < line.size() && line.at(i) != u'"'; ++i) {
        if (line.at(i) != u'\\' || i + 1 >= line.size()) {
            out += line.at(i);
        } else if (line.at(i + 1) == u'u' && i + 5 < line.size()) {
            out += QChar(char16_t(line.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 5;
        } else {
            out += line.at(++i);
        }
    }
    *end = i + 1;
    return out;
}

inline QString Format(const KeyScript& script)
{
    return (QStringList {Quoted(script.text)} + script.keys).join(u' ');
}

// The script Format() wrote; quoted tokens stay quoted (escaped again) so that each token
// can be told from the others.
inline KeyScript Parse(const QString& line)
{
    KeyScript script;
    bool first = true;
    for (qsizetype i = 0; i < line.size();) {
        if (line.at(i) == u' ') {
            ++i;
            continue;
        }
        QString token;
        const qsizetype quote = line.indexOf(u'"', i);
        const qsizetype space = line.indexOf(u' ', i);
        if (quote >= 0 && (space < 0 || quote < space)) {
            qsizetype end = 0;
            const QString prefix = line.mid(i, quote - i);
            const QString inner = Unquote(line, quote, &end);
            if (first) {
                script.text = inner;
                first = false;
                i = end;
                continue;
            }
            token = prefix + Quoted(inner);
            i = end;
        } else {
            token = line.mid(i, space < 0 ? -1 : space - i);
            i = space < 0 ? line.size() : space;
        }
        first = false;
        script.keys << token;
    }
    return script;
}

// The text of a token written as prefix"...", or a null string for any other token.
inline QString QuotedPart(const QString& token, const QString& prefix = QString())
{
    if (!token.startsWith(prefix + u'"'))
        return QString();
    qsizetype end = 0;
    QString text = Unquote(token, prefix.size(), &end);
    return text.isNull() ? QStringLiteral("") : text;
}

// A shorter script for which fails() still holds; fails(script) is true on entry. Each
// candidate costs one call of fails(), so the budget bounds the time.
inline KeyScript Shrink(KeyScript script, const std::function<bool(const KeyScript&)>& fails, int budget = 600)
{
    const auto attempt = [&](const KeyScript& candidate) {
        if (budget <= 0 || candidate == script)
            return false;
        --budget;
        if (!fails(candidate))
            return false;
        script = candidate;
        return true;
    };
    bool progress = true;
    while (progress && budget > 0) {
        progress = false;
        // Tokens, in chunks from half the script down to one.
        for (qsizetype chunk = std::max<qsizetype>(1, script.keys.size() / 2); chunk >= 1; chunk /= 2) {
            for (qsizetype at = 0; at + chunk <= script.keys.size();) {
                KeyScript candidate = script;
                candidate.keys.remove(at, chunk);
                if (attempt(candidate))
                    progress = true;
                else
                    at += chunk;
            }
        }
        // The starting text, in chunks, then one character at a time.
        for (qsizetype chunk = std::max<qsizetype>(1, script.text.size() / 2); chunk >= 1; chunk /= 2) {
            for (qsizetype at = 0; at + chunk <= script.text.size();) {
                KeyScript candidate = script;
                candidate.text.remove(at, chunk);
                if (attempt(candidate))
                    progress = true;
                else
                    at += chunk;
            }
        }
        // Typed and clipboard texts, a character at a time.
        for (qsizetype k = 0; k < script.keys.size(); ++k) {
            const QString token = script.keys.at(k);
            const QString prefix = token.startsWith(QStringLiteral("clip\"")) ? QStringLiteral("clip") : QString();
            QString inner = QuotedPart(token, prefix);
            if (inner.size() < 2)
                continue;
            for (qsizetype at = 0; at < inner.size() && inner.size() > 1;) {
                KeyScript candidate = script;
                candidate.keys[k] = prefix + Quoted(QString(inner).remove(at, 1));
                if (attempt(candidate)) {
                    inner.remove(at, 1);
                    progress = true;
                } else {
                    ++at;
                }
            }
        }
    }
    return script;
}
