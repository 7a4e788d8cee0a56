// The Convertor page as a user drives it: a click into a field, then keys typed into
// whatever has the focus; the boxes that would appear are recorded.

#include "form_fixture.h"

#include <QStringList>

namespace {

// Carries the same "dialog: " prefix as the text Describe returns, so tests compare against it
// directly.
const QString kRejected = QStringLiteral("dialog: The number you have entered is invalid!");

// Any name other than hex and dec yields the character field, so data rows must spell the first
// two exactly.
TEdit* Field(const FormFixture& f, const QString& name)
{
    if (name == QStringLiteral("hex"))
        return f.ui().Edit1;
    if (name == QStringLiteral("dec"))
        return f.ui().Edit2;
    return f.ui().Edit4;
}

// Clicks only when the caption differs from the wanted mode. One click is enough because the label
// alternates between "1" and "2"; the final comparison confirms it.
void SetMode(const FormFixture& f, const QString& mode)
{
    if (ToQString(f.ui().Label10->Caption()) != mode)
        ClickInto(f.ui().Label10);
    QCOMPARE(ToQString(f.ui().Label10->Caption()), mode);
}

// Counts the change handling of each field while keeping what it does.
struct ChangeCounts {
    // The installed handlers hold a pointer to this object, so it must stay in place for as long
    // as a field can still change.
    explicit ChangeCounts(const FormFixture& f)
    {
        for (int i = 0; i < 3; ++i) {
            TEdit* edit = fields[i] = Field(f, names[i]);
            // The old handler is copied before the field gets the new one; a lambda that read
            // OnChange when it ran would call itself without end.
            Handler inner = edit->OnChange;
            edit->OnChange = [this, i, inner] {
                ++runs[i];
                inner();
            };
        }
    }
    void Reset() { runs[0] = runs[1] = runs[2] = 0; }
    // The name must be one of the three in names, since its position there is the index into runs.
    int Of(const QString& name) const { return runs[names.indexOf(name)]; }

    const QStringList names{QStringLiteral("hex"), QStringLiteral("dec"), QStringLiteral("char")};
    TEdit* fields[3] = {};
    int runs[3] = {};
};

} // namespace

class ConvertorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void typing_data();
    void typing();
    void everyKeyRewritesEachOtherFieldOnce();
    void labelClick_data();
    void labelClick();
    void programWritesStopAtFocusGuard();
};

void ConvertorTest::typing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("dec");
    QTest::addColumn<QString>("chars");
    QTest::addColumn<QString>("shown");

    const QString hex = QStringLiteral("hex");
    const QString dec = QStringLiteral("dec");
    const QString chr = QStringLiteral("char");
    const QString one = QStringLiteral("1");
    // The mode is given as the label's caption, and four-character mode shows "2".
    const QString four = QStringLiteral("2");
    const QString none;
    const QString y = QStringLiteral("\u00ff");

    QTest::newRow("hex 41") << hex << one << "41" << "41" << "65" << "A" << none;
    // 0x4142 is 16706. In one-character mode only the low byte 0x42 counts, which gives B; the
    // next row reads the bytes 41 and 42 separately and gets AB.
    QTest::newRow("hex 4142, low byte") << hex << one << "4142" << "4142" << "16706" << "B" << none;
    QTest::newRow("hex 4142, two groups") << hex << four << "4142" << "4142" << "16706" << "AB" << none;
    QTest::newRow("hex four groups") << hex << four << "41424344" << "41424344" << "1094861636" << "ABCD" << none;
    QTest::newRow("hex groups after the fourth ignored")
        << hex << four << "4142434445464748" << "4142434445464748" << "4702394921427289928" << "ABCD" << none;
    // 414 splits into 41 and a lone 4. The leftover digit adds no character, though the decimal
    // value 1044 still includes it.
    QTest::newRow("hex odd digit forms no group") << hex << four << "414" << "414" << "1044" << "A" << none;
    QTest::newRow("hex single digit is a group") << hex << four << "4" << "4" << "4" << "\u0004" << none;
    QTest::newRow("hex first group NUL dropped") << hex << four << "00414243" << "00414243" << "4276803" << "ABC" << none;
    // Sixteen F digits fill 64 bits, and the decimal field shows them as a signed number, hence
    // -1.
    QTest::newRow("hex sixteen F is -1") << hex << one << "FFFFFFFFFFFFFFFF" << "FFFFFFFFFFFFFFFF" << "-1" << y << none;
    QTest::newRow("hex seventeenth digit not taken")
        << hex << one << "FFFFFFFFFFFFFFFF1" << "FFFFFFFFFFFFFFFF" << "-1" << y << none;
    // 0x100 has a zero low byte, so the character field ends up empty although the value is 256.
    QTest::newRow("hex 100, NUL empties the char field") << hex << one << "100" << "100" << "256" << "" << none;
    QTest::newRow("hex small letters become capitals") << hex << one << "4a" << "4A" << "74" << "J" << none;
    // The refused G stays in the hex field, while the other two keep what 41 gave them.
    QTest::newRow("hex G rejected, others kept") << hex << one << "41G" << "41G" << "65" << "A" << kRejected;
    QTest::newRow("hex minus alone is no number")
        << hex << one << "-" << "-" << "" << "" << "display: '$-' is not a valid integer value.";
    QTest::newRow("hex minus after a digit, others kept")
        << hex << one << "4-" << "4-" << "4" << "\u0004" << "display: '$4-' is not a valid integer value.";

    QTest::newRow("dec 65") << dec << one << "65" << "41" << "65" << "A" << none;
    QTest::newRow("dec 255") << dec << one << "255" << "FF" << "255" << y << none;
    QTest::newRow("dec 256, NUL empties the char field") << dec << one << "256" << "100" << "256" << "" << none;
    // The message comes from the first key, when the field holds only a minus sign. The second key
    // completes -1 and converts normally, but the box already recorded remains part of the
    // expectation.
    QTest::newRow("dec -1") << dec << one << "-1" << "FFFFFFFFFFFFFFFF" << "-1" << y
                            << "display: '-' is not a valid integer value.";
    QTest::newRow("dec largest") << dec << one << "9223372036854775807" << "7FFFFFFFFFFFFFFF" << "9223372036854775807" << y
                                 << none;
    QTest::newRow("dec smallest, twenty with sign")
        << dec << one << "-9223372036854775808" << "8000000000000000" << "-9223372036854775808" << ""
        << "display: '-' is not a valid integer value.";
    // The hex value is that of the first nineteen digits, 1234567890123456789, with low byte 0x15.
    // The twentieth digit enters the field but changes neither of the others and raises no box.
    QTest::newRow("dec twentieth digit without sign does nothing")
        << dec << one << "12345678901234567890" << "112210F47DE98115" << "12345678901234567890" << "\u0015" << none;
    QTest::newRow("dec twenty-first key not taken")
        << dec << one << "123456789012345678901" << "112210F47DE98115" << "12345678901234567890" << "\u0015" << none;
    // Nineteen nines exceed the signed 64-bit maximum, so hex still shows the eighteen nines
    // before the last key, DE0B6B3A763FFFF.
    QTest::newRow("dec above the range, others kept")
        << dec << one << "9999999999999999999" << "DE0B6B3A763FFFF" << "9999999999999999999" << y
        << "display: '9999999999999999999' is not a valid integer value.";
    // Groups here are pairs of decimal digits: 65, 66, 67 and 68 give ABCD. The next row takes the
    // low byte of the whole number instead, 0xD0.
    QTest::newRow("dec 65666768, four groups") << dec << four << "65666768" << "3E9FED0" << "65666768" << "ABCD" << none;
    QTest::newRow("dec 65666768, low byte") << dec << one << "65666768" << "3E9FED0" << "65666768" << "\u00d0" << none;
    // The group is negative, and as a byte -5 becomes 256 - 5 = 251, or 0xFB.
    QTest::newRow("dec group -5 is 251") << dec << four << "-5" << "FFFFFFFFFFFFFFFB" << "-5" << "\u00fb"
                                         << "display: '-' is not a valid integer value.";
    // Hex shows 06 because a value converted from decimal is padded to at least two digits; the A
    // that follows is rejected and leaves it alone.
    QTest::newRow("dec letter rejected as capital, others kept")
        << dec << one << "6a" << "06" << "6A" << "\u0006" << kRejected;

    QTest::newRow("char A") << chr << one << "A" << "41" << "65" << "A" << none;
    QTest::newRow("char y diaeresis, code 255") << chr << one << y << "FF" << "255" << y << none;
    QTest::newRow("char keeps small letters") << chr << one << "a" << "61" << "97" << "a" << none;
    QTest::newRow("char second key not taken") << chr << one << "AB" << "41" << "65" << "A" << none;
    QTest::newRow("char in four-character mode") << chr << four << "B" << "42" << "66" << "B" << none;
}

// Each key typed into the focused field: its own change handling once (none for a key the
// length limit refuses), each other field's at most once, the character field's once per
// group in four-character mode.
void ConvertorTest::typing()
{
    QFETCH(QString, field);
    QFETCH(QString, mode);
    QFETCH(QString, keys);
    QFETCH(QString, hex);
    QFETCH(QString, dec);
    QFETCH(QString, chars);
    QFETCH(QString, shown);

    FormFixture f;
    SetMode(f, mode);
    ChangeCounts counts(f);
    TEdit* typedInto = Field(f, field);
    ClickInto(typedInto);
    QCOMPARE(QApplication::focusWidget(), typedInto);

    for (const QChar key : keys) {
        // The text before the key tells a taken key from a refused one: unchanged text must mean
        // that no change handling ran.
        const std::string before = typedInto->Text();
        counts.Reset();
        TypeKeys(QString(key));
        QCOMPARE(QApplication::focusWidget(), typedInto);
        QCOMPARE(counts.Of(field), typedInto->Text() == before ? 0 : 1);
        for (const QString& other : counts.names) {
            if (other == field)
                continue;
            // This is an upper bound, since a key may leave another field untouched, as a rejected
            // character does.
            const int most = other == QStringLiteral("char") && mode != QStringLiteral("1") ? 4 : 1;
            QVERIFY2(counts.Of(other) <= most, qPrintable(QStringLiteral("%1 ran %2 times").arg(other).arg(counts.Of(other))));
        }
    }

    QCOMPARE(ToQString(f.ui().Edit1->Text()), hex);
    QCOMPARE(ToQString(f.ui().Edit2->Text()), dec);
    QCOMPARE(ToQString(f.ui().Edit4->Text()), chars);
    // Messages are taken once after the last key, so the expectation covers boxes raised by any
    // key of the row.
    QCOMPARE(Describe(f.recorder.Take()), shown);
}

// Where every key changes all three values, each other field is rewritten exactly once.
void ConvertorTest::everyKeyRewritesEachOtherFieldOnce()
{
    FormFixture f;
    ChangeCounts counts(f);
    ClickInto(f.ui().Edit1);
    // The prefixes 4, 41, 41F and 41FF give 4, 65, 1055 and 16895 with low bytes 04, 41, 1F and
    // FF, so no key leaves a field at its former value.
    for (const QChar key : QStringLiteral("41FF")) {
        counts.Reset();
        TypeKeys(QString(key));
        QCOMPARE(counts.Of(QStringLiteral("hex")), 1);
        QCOMPARE(counts.Of(QStringLiteral("dec")), 1);
        QCOMPARE(counts.Of(QStringLiteral("char")), 1);
    }
    ClickInto(f.ui().Edit2);
    // The caret must stand behind the last digit so that the 2 is appended: 16895 becomes 168952,
    // which is 0x293F8.
    QTest::keyClick(f.ui().Edit2, Qt::Key_End);
    counts.Reset();
    TypeKeys(QStringLiteral("2"));
    QCOMPARE(counts.Of(QStringLiteral("dec")), 1);
    QCOMPARE(counts.Of(QStringLiteral("hex")), 1);
    QCOMPARE(counts.Of(QStringLiteral("char")), 1);
    QCOMPARE(f.ui().Edit1->Text(), std::string("293F8"));
    QVERIFY(f.recorder.messages.empty());
}

void ConvertorTest::labelClick_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("chars");
    QTest::addColumn<QString>("shown");

    const QString hex = QStringLiteral("hex");
    const QString dec = QStringLiteral("dec");
    const QString chr = QStringLiteral("char");
    QTest::newRow("hex focused: caption only") << hex << "4142" << hex << 1 << "2" << "B" << QString();
    // 6566 is 0x19A6, so typing it leaves the character A6. The click rereads the digits as groups
    // 65 and 66, giving AB, and a second click brings A6 back.
    QTest::newRow("dec focused: rebuilt in four-character mode") << dec << "6566" << dec << 1 << "2" << "AB" << QString();
    QTest::newRow("dec focused, twice: back to one character")
        << dec << "6566" << dec << 2 << "1" << "\u00a6" << QString();
    QTest::newRow("char focused: caption only") << chr << "A" << chr << 1 << "2" << "A" << QString();
    QTest::newRow("dec holding a rejected character, dec focused")
        << dec << "6A" << dec << 1 << "2" << "\u0006" << kRejected;
    // The focus is in the hex field, yet the box still appears because the check looks at the
    // decimal text wherever the focus is.
    QTest::newRow("dec holding a rejected character, hex focused")
        << dec << "6A" << hex << 1 << "2" << "\u0006" << kRejected;
}

// The label never takes the focus; only a focused decimal field is converted again, but
// its character check runs on every click.
void ConvertorTest::labelClick()
{
    QFETCH(QString, field);
    QFETCH(QString, keys);
    QFETCH(QString, focus);
    QFETCH(int, clicks);
    QFETCH(QString, caption);
    QFETCH(QString, chars);
    QFETCH(QString, shown);

    FormFixture f;
    ClickInto(Field(f, field));
    TypeKeys(keys);
    ClickInto(Field(f, focus));
    const std::string hex = f.ui().Edit1->Text();
    const std::string dec = f.ui().Edit2->Text();
    // Drops the boxes raised while typing, so that what is collected below comes from the clicks
    // alone.
    f.recorder.Take();

    QStringList seen;
    for (int i = 0; i < clicks; ++i) {
        ClickInto(f.ui().Label10);
        // Emptying the recorder after each click gives one entry per click, and every entry must
        // equal the expected text.
        seen << Describe(f.recorder.Take());
    }
    QCOMPARE(QApplication::focusWidget(), Field(f, focus));
    QCOMPARE(ToQString(f.ui().Label10->Caption()), caption);
    QCOMPARE(ToQString(f.ui().Edit4->Text()), chars);
    QCOMPARE(f.ui().Edit1->Text(), hex);
    QCOMPARE(f.ui().Edit2->Text(), dec);
    QCOMPARE(seen, QStringList(clicks, shown));
}

// The program's own writes (the register inversion writes the hex field) stop at the
// focus guard, but the character check still runs.
void ConvertorTest::programWritesStopAtFocusGuard()
{
    FormFixture f;
    // The focus goes to the character field so that neither field written below has it.
    ClickInto(f.ui().Edit4);
    f.ui().Edit1->SetText("41");
    // The values are deliberately unrelated: hex 41 is 65, not 66, so a conversion in either
    // direction would change one of the texts.
    f.ui().Edit2->SetText("66");
    QCOMPARE(f.ui().Edit1->Text(), std::string("41"));
    QCOMPARE(f.ui().Edit2->Text(), std::string("66"));
    QCOMPARE(f.ui().Edit4->Text(), std::string());
    QVERIFY(f.recorder.messages.empty());

    // Typed keys become capitals, but a direct write keeps the small letter, which the character
    // check rejects. The text stays as written, and decimal keeps 66 rather than 74.
    f.ui().Edit1->SetText("4a");
    QCOMPARE(f.ui().Edit1->Text(), std::string("4a"));
    QCOMPARE(Describe(f.recorder.Take()), kRejected);
    QCOMPARE(f.ui().Edit2->Text(), std::string("66"));
}

QUORVEX_WIDGET_TEST_MAIN(ConvertorTest)
#include "tst_convertor.moc"
