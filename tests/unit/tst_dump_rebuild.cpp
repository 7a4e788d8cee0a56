// The kept decode against DecodeDump of the whole text, over seeded random edits of dumps
// of every shape, with pieces so short that edits cross many piece ends. A longer run:
// QUORVEX_REBUILD_SEQUENCES (default 200 a row).

#include "texthex/dump_rebuild.h"
#include "support/test_support.h"

#include <cstdio>
#include <random>
#include <string>

#include <QtTest>

namespace {

// Characters as dumps hold them: mostly digits of both cases, spaces, now and then a
// character no pair may hold.
std::string Fragment(std::mt19937& random, std::size_t length, int shape)
{
    static const char digits[] = "0123456789ABCDEFabcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned roll = random() % 100;
        if (roll < 2)
            text += "G\t-"[random() % 3];
        else if (roll < (shape == 0 ? 2u : shape == 1 ? 30u : 12u))
            text += ' ';
        else if (roll < 40 && shape == 2)
            text += '0';
        else
            text += digits[random() % 22];
    }
    return text;
}

struct Outcome {
    std::string text;
    bool anyPair;
    std::optional<std::string> bad;
    bool operator==(const Outcome&) const = default;
};

Outcome Whole(const std::string& joined)
{
    const DecodedDump d = DecodeDump(joined);
    return {d.text, d.anyPair, d.badGroup};
}

Outcome Kept(const DumpRebuild& r)
{
    return {r.Text(), r.AnyPair(), r.BadGroup()};
}

QByteArray Describe(const Outcome& o)
{
    return QByteArray::fromStdString(o.text.substr(0, 40)) + " (" + QByteArray::number(qsizetype(o.text.size()))
            + ") any " + QByteArray::number(o.anyPair) + " bad " + QByteArray::fromStdString(o.bad.value_or("-"));
}

} // namespace

class TestDumpRebuild : public QObject {
    Q_OBJECT

private slots:
    void matchesWholeDecode_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("piece");
        QTest::newRow("dense, pieces of 2") << 0 << 2;
        QTest::newRow("dense, pieces of 7") << 0 << 7;
        QTest::newRow("spaced, pieces of 3") << 1 << 3;
        QTest::newRow("spaced, pieces of 64") << 1 << 64;
        QTest::newRow("NUL pairs, pieces of 5") << 2 << 5;
    }

    // Typing, deleting, pasting and replacing at random places; after each, the kept
    // decode is the whole one, and the first edit that differs is reported with its text.
    void matchesWholeDecode()
    {
        QFETCH(int, shape);
        QFETCH(int, piece);
        int sequences = qEnvironmentVariableIntValue("QUORVEX_REBUILD_SEQUENCES") ;
        if (sequences == 0) sequences = 200;
        for (int seed = 0; seed < sequences; ++seed) {
            std::mt19937 random(unsigned(seed * 7919 + shape * 31 + piece));
            std::string joined = Fragment(random, random() % 60, shape);
            DumpRebuild rebuild;
            rebuild.SetPieceLength(std::size_t(piece));
            const auto read = [&joined](std::size_t from, std::size_t count) { return joined.substr(from, count); };
            rebuild.Decode(joined.size(), read);
            for (int step = 0; step < 60; ++step) {
                const std::string before = joined;
                const std::size_t start = joined.empty() ? 0 : random() % (joined.size() + 1);
                const unsigned kind = random() % 4;
                const std::size_t removed = kind == 0 ? 0 : std::min<std::size_t>(joined.size() - start, random() % (kind == 3 ? 30 : 3));
                const std::string added = kind == 1 ? std::string() : Fragment(random, kind == 2 ? 1 + random() % 40 : random() % 3, shape);
                joined.replace(start, removed, added);
                QVERIFY(rebuild.Update(TextSpan {start, removed, added.size()}, joined.size(), read));
                const Outcome whole = Whole(joined);
                if (Kept(rebuild) != whole) {
                    std::fprintf(stderr, "seed %d step %d: \"%s\" -> replace %zu+%zu with \"%s\" -> \"%s\"\n", seed, step,
                                 before.c_str(), start, removed, added.c_str(), joined.c_str());
                    QCOMPARE(Describe(Kept(rebuild)), Describe(whole));
                }
            }
        }
    }

    void editNearTheStartReadsLittle_data()
    {
        QTest::addColumn<QString>("dump");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("added");
        const QString dense = QStringLiteral("0123456789ABCDEF").repeated(20000);
        const QString spaced = QStringLiteral("01 23 45 67 89 AB CD EF ").repeated(20000);
        QTest::newRow("dense, a digit put in first") << dense << 0 << QStringLiteral("4");
        QTest::newRow("dense, the first digit taken out") << dense << 1 << QString();
        QTest::newRow("spaced, a digit put in first") << spaced << 0 << QStringLiteral("4");
        QTest::newRow("spaced, a space put in first") << spaced << 0 << QStringLiteral(" ");
        QTest::newRow("spaced, the first pair replaced by one digit") << spaced << 3 << QStringLiteral("7");
    }

    // An edit before every pair turns each pairing into the other: the decode is taken over,
    // not made again, so the edit reads a piece or two, whatever the dump's length.
    void editNearTheStartReadsLittle()
    {
        QFETCH(QString, dump);
        QFETCH(int, removed);
        QFETCH(QString, added);
        std::string joined = dump.toStdString();
        std::size_t read = 0;
        const auto reader = [&](std::size_t from, std::size_t count) {
            std::string part = joined.substr(from, count);
            read += part.size();
            return part;
        };
        DumpRebuild rebuild;
        rebuild.SetPieceLength(1024);
        rebuild.Decode(joined.size(), reader);
        read = 0;
        joined.replace(0, std::size_t(removed), added.toStdString());
        QVERIFY(rebuild.Update(TextSpan {0, std::size_t(removed), std::size_t(added.size())}, joined.size(), reader));
        QCOMPARE(Describe(Kept(rebuild)), Describe(Whole(joined)));
        QVERIFY2(read < 8 * 1024, qPrintable(QStringLiteral("read %1 of %2 characters").arg(read).arg(joined.size())));
    }

    // The decodes of a long dump are let go when the dump is emptied or turns bad at its
    // start: both pairings, not only the one that was decoded again.
    void emptiedDumpGivesItsDecodesBack_data()
    {
        QTest::addColumn<bool>("emptied");
        QTest::newRow("emptied") << true;
        QTest::newRow("a bad pair put in first") << false;
    }

    void emptiedDumpGivesItsDecodesBack()
    {
        QFETCH(bool, emptied);
        if (LiveHeapMib() < 0)
            QSKIP("no heap figures to read here");
        // Room for the edit made in place: the dump's own growth is not the decode's.
        std::string joined;
        joined.reserve((32u << 20) + 2);
        joined.assign(32u << 20, '4');
        const auto read = [&joined](std::size_t from, std::size_t count) { return joined.substr(from, count); };
        const double before = LiveHeapMib();
        DumpRebuild rebuild;
        rebuild.Decode(joined.size(), read);
        QCOMPARE(rebuild.Text().size(), joined.size() / 2);
        QVERIFY(LiveHeapMib() > before + 24);
        const TextSpan change = emptied ? TextSpan {0, joined.size(), 0} : TextSpan {0, 0, 2};
        joined.replace(change.start, change.removed, emptied ? "" : "zz");
        QVERIFY(rebuild.Update(change, joined.size(), read));
        QCOMPARE(Describe(Kept(rebuild)), Describe(Whole(joined)));
        QVERIFY2(LiveHeapMib() < before + 8,
                 qPrintable(QStringLiteral("%1 MiB before, %2 MiB after").arg(before).arg(LiveHeapMib())));
    }

    void noDecodeBeforeUpdate()
    {
        DumpRebuild rebuild;
        QVERIFY(!rebuild.Update(TextSpan {0, 0, 2}, 2, [](std::size_t, std::size_t) { return std::string("41"); }));
        QVERIFY(!rebuild.Valid());
    }
};

QTEST_APPLESS_MAIN(TestDumpRebuild)
#include "tst_dump_rebuild.moc"
