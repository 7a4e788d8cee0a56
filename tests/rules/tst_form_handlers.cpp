// The window's handlers over a small control set of the test's own, the same on Linux and
// under Wine: what they read and write through the control operations, with the nested
// change handling and the error boundary the operations promise. The controls keep a
// memo's lines as its rows, as a memo too wide to wrap them would.

#include "form/error_boundary.h"
#include "form/form1.h"
#include "form/settings_file.h"
#include "rules_test.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Handler = std::function<void()>;

// Every change handler runs in its own RunGuarded, so an error in it is reported there and the
// code that wrote to the control carries on. A control without a handler changes silently.
void RunChange(const Handler& handler)
{
    if (handler)
        RunGuarded(handler);
}

class FakeEdit;
// One pointer serves all the fields, so giving one the focus takes it from the others. It is only
// compared, never followed.
const FakeEdit* focused = nullptr;

class FakeEdit : public EditControl {
public:
    const std::string& Text() const override { return text_; }
    // Writing the text a field already holds runs no handler, which keeps fields that write to
    // each other from going round forever.
    void SetText(std::string_view value) override
    {
        if (value == text_)
            return;
        // The text ends at the first NUL: "A\0B" is kept as "A". Without a NUL, find gives npos
        // and substr takes everything.
        text_ = std::string(value.substr(0, value.find('\0')));
        ++changes;
        RunChange(OnChange);
    }
    bool Focused() const override { return focused == this; }
    void SetFocus() override { focused = this; }

    // The user typed into the field until it held text.
    void Type(std::string_view text)
    {
        // The focus is set before the handler runs, so that the handler can tell the field being
        // typed in from those it writes to. Unlike SetText, typing counts as a change even if the
        // text is the same.
        SetFocus();
        text_ = text;
        ++changes;
        RunChange(OnChange);
    }

    Handler OnChange;
    // Counts changes by typing and by SetText alike, so zero shows that no handler wrote anything
    // new here.
    int changes = 0;

private:
    std::string text_;
};

class FakeMemo : public MemoControl {
public:
    std::string Text() const override { return text_; }
    std::string JoinedLines() const override
    {
        // The rows are put together without their breaks: "41\r\n42" gives "4142".
        std::string joined;
        for (const std::string& row : Rows())
            joined += row;
        return joined;
    }
    int LineCount() override
    {
        std::vector<std::string> rows = Rows();
        // An empty row after a final break is not counted: "a\r\n" has one line, "a\r\nb" two, and
        // an empty memo none.
        return static_cast<int>(rows.size()) - (!rows.empty() && rows.back().empty() ? 1 : 0);
    }
    std::string Line(int index) override
    {
        const std::vector<std::string> rows = Rows();
        // An index outside the rows gives an empty string, not an error.
        return index >= 0 && index < static_cast<int>(rows.size()) ? rows[index] : std::string();
    }
    // In an empty memo the value becomes the whole text, whatever the index. Otherwise an index
    // outside the rows leaves the text alone, yet the change handler runs in each case.
    void SetLine(int index, std::string_view value) override
    {
        std::vector<std::string> rows = Rows();
        if (rows.empty())
            text_ = value;
        else if (index >= 0 && index < static_cast<int>(rows.size()))
            rows[index] = value, text_ = Joined(rows);
        RunChange(OnChange);
    }
    void Add(std::string_view value) override
    {
        // After a finished line the value gets a break of its own. After an unfinished one the
        // break goes in front and none follows: "a" and then "b" gives "a\r\nb".
        if (text_.empty() || text_.ends_with("\r\n"))
            text_ += std::string(value) + "\r\n";
        else
            text_ += "\r\n" + std::string(value);
        RunChange(OnChange);
    }
    // Runs no change handler, unlike the other ways of changing the memo.
    void Clear() override { text_.clear(); }

    // The user typed the text in.
    void Type(std::string_view text)
    {
        text_ = text;
        RunChange(OnChange);
    }

    Handler OnChange;

private:
    // What follows the last break is a row even when empty, so "a\r\n" gives "a" and "". Joined
    // relies on this to give back the same text, final break included. Only an empty text has no
    // rows.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        if (text_.empty())
            return rows;
        std::size_t start = 0;
        // The search result is assigned in the condition, and the step of 2 skips the break's two
        // characters.
        for (std::size_t end; (end = text_.find("\r\n", start)) != std::string::npos; start = end + 2)
            rows.push_back(text_.substr(start, end - start));
        rows.push_back(text_.substr(start));
        return rows;
    }
    static std::string Joined(const std::vector<std::string>& rows)
    {
        std::string text;
        for (std::size_t i = 0; i < rows.size(); ++i)
            text += (i ? "\r\n" : "") + rows[i];
        return text;
    }

    std::string text_;
};

class FakeCheckBox : public CheckBoxControl {
public:
    bool Checked() const override { return checked; }
    // Tests set this directly and no handler runs, so a new option shows only at the next rebuild.
    bool checked = true;
};

class FakeTrackBar : public TrackBarControl {
public:
    int Position() const override { return position_; }
    void SetPosition(int position) override
    {
        // The position is limited to 0 to 55 before the comparison, so asking for 60 while at 55
        // is no change and runs no handler.
        position = position < 0 ? 0 : position > 55 ? 55 : position;
        if (position == position_)
            return;
        position_ = position;
        RunChange(OnChange);
    }
    Handler OnChange;

private:
    int position_ = 55;
};

class FakeLabel : public LabelControl {
public:
    std::string Caption() const override { return caption; }
    void SetCaption(std::string_view text) override { caption = text; }
    std::string caption = "1";
};

// Stands in as the message sink for its lifetime and puts the earlier one back at the end, so
// recorders must end in the reverse order of their making. The prefixes keep the two kinds of
// message apart in one list, in the order they came.
struct Recorder : MessageSink {
    Recorder() { previous = SetMessageSink(this); }
    ~Recorder() override { SetMessageSink(previous); }
    void ErrorDialog(const std::string& text) override { shown.push_back("dialog: " + text); }
    void ErrorDisplay(const std::string& message) override { shown.push_back("display: " + message); }
    std::vector<std::string> shown;
    MessageSink* previous = nullptr;
};

// The window with the designed texts that matter here, its handlers bound as a platform
// binds them.
class FakeForm : public TForm1 {
public:
    FakeForm()
    {
        TForm1Controls& c = *ui;
        // The pointers must stand in the order of the fields of TForm1Controls, since they are
        // assigned by position.
        c = {&edit1, &edit2, &edit3, &edit4, &edit5, &memo1, &memo2, &memo3,
             &checkBox1, &checkBox2, &checkBox3, &trackBar1, &label10};
        // The starting text is typed before the handlers are bound, so building the form sets off
        // no conversions.
        memo1.Type("Save your data here!");
        checkBox3.checked = false; // Unicode
        // The handlers capture nothing and go through Form1, so it has to point to this form while
        // a test runs.
        edit1.OnChange = [] { Form1->Edit1Change(); };
        edit2.OnChange = [] { Form1->Edit2Change(); };
        edit4.OnChange = [] { Form1->Edit4Change(); };
        edit3.OnChange = [] { Form1->Edit3Change(); };
        // Edit5 shares Edit3's handler, so decoding a dump into Edit5 also rebuilds the text in
        // Memo2.
        edit5.OnChange = [] { Form1->Edit3Change(); };
        memo3.OnChange = [] { Form1->Memo3Change(); };
        trackBar1.OnChange = [] { Form1->TrackBar1Change(); };
        // The pointer may still hold the address of a field in an earlier test's form.
        focused = nullptr;
    }

    int Top() const override { return top; }
    int Left() const override { return left; }
    void SetTop(int value) override { top = value; }
    void SetLeft(int value) override { left = value; }
    int AlphaBlendValue() const override { return alpha; }
    void SetAlphaBlendValue(int value) override { alpha = value; }
    Style FormStyle() const override { return style; }
    void SetFormStyle(Style value) override { style = value; }
    // No dialog opens: the answer is whatever the test put into saveTo, which is empty at first.
    std::optional<SaveTarget> ExecuteSaveDialog() override { return saveTo; }
    void StartCalculator() override { ++calculators; }
    std::string ExecutableFolder() const override { return "."; }

    FakeEdit edit1, edit2, edit3, edit4, edit5;
    FakeMemo memo1, memo2, memo3;
    FakeCheckBox checkBox1, checkBox2, checkBox3;
    FakeTrackBar trackBar1;
    FakeLabel label10;

    // The opacity matches the track bar's starting position of 55, as 4 * 55 + 35 is 255.
    int top = 325, left = 443, alpha = 255;
    Style style = Style::StayOnTop;
    std::optional<SaveTarget> saveTo;
    int calculators = 0;
};

// A folder of its own for a test case, removed with what it holds at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        static int made = 0;
        // The counter keeps folders within one run apart, but it starts again with each run. Hence
        // the folder is removed before it is created, in case an interrupted run left one with the
        // same name.
        path_ = std::filesystem::temp_directory_path() / ("quorvex-form-" + std::to_string(++made));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directory(path_);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    std::string File(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Stream buffer iterators keep blanks and line breaks that formatted reading would skip. A
    // file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(file), {}};
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before the next one runs.
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST_CASE("the Convertor fields follow the one the user types in")
{
    Recorder boxes;
    FakeForm form;
    struct Row {
        const char* name;
        const char* mode;
        // A pointer to the member lets each row choose the field that is typed into.
        FakeEdit FakeForm::*field;
        const char* typed;
        const char* hex;
        const char* dec;
        const char* chars;
    };
    const Row rows[] = {
        {"hex, one character", "1", &FakeForm::edit1, "44", "44", "68", "D"},
        {"hex, four characters", "2", &FakeForm::edit1, "41424344", "41424344", "1094861636", "ABCD"},
        {"decimal, one character", "1", &FakeForm::edit2, "65", "41", "65", "A"},
        {"character", "1", &FakeForm::edit4, "a", "61", "97", "a"},
    };
    // One form serves all the rows, so each starts from the texts the one before left. In the
    // second row 0x41424344 is 1094861636, and its bytes 41 42 43 44 are the characters ABCD.
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        form.label10.caption = row.mode;
        (form.*row.field).Type(row.typed);
        CHECK(form.edit1.Text() == row.hex);
        CHECK(form.edit2.Text() == row.dec);
        CHECK(form.edit4.Text() == row.chars);
    }
    CHECK(boxes.shown.empty());
}

TEST_CASE("a rejected character is answered with the error dialog alone, and the writer goes on")
{
    Recorder boxes;
    FakeForm form;
    form.edit1.Type("4G");
    CHECK(boxes.shown == std::vector<std::string>{"dialog: The number you have entered is invalid!"});
    // The second field was never written, not even with a value that was later put right.
    CHECK(form.edit2.changes == 0);

    // A register value of the wrong length: the dialog, and the field as it was.
    boxes.shown.clear();
    // Three digits are fewer than the eight that 32 bits need, so the click must leave the field
    // alone.
    form.edit1.Type("123");
    form.SpeedButton1Click();
    CHECK(boxes.shown == std::vector<std::string>{"dialog: Must be a 32 bit register value !"});
    CHECK(form.edit1.Text() == "123");

    boxes.shown.clear();
    form.edit1.Type("11223344");
    form.SpeedButton1Click();
    // The bytes are reversed, not the digits: 11 22 33 44 becomes 44 33 22 11. The decimal field
    // follows, as 0x44332211 is 1144201745.
    CHECK(form.edit1.Text() == "44332211");
    CHECK(form.edit2.Text() == "1144201745");
    CHECK(boxes.shown.empty());
}

TEST_CASE("a dump decodes into Hex2String, which rebuilds String2Hex, the bad pair shown last")
{
    Recorder boxes;
    FakeForm form;
    form.edit3.Type("Hi");
    CHECK(form.memo2.Text() == "48 69 ");
    // With this option off the rebuilt dump has no blanks, but Memo2 keeps its old text until a
    // handler runs.
    form.checkBox2.checked = false;
    form.memo3.Type("41\r\n42 4G 43");
    // 41 and 42 give A and B across the line break. Decoding stops at 4G, so the 43 after it adds
    // no C.
    CHECK(form.edit5.Text() == "AB");
    // Edit5's change handling is the String2Hex rebuild, from Edit3 with the options now.
    CHECK(form.memo2.Text() == "4869");
    CHECK(boxes.shown == std::vector<std::string>{"display: '$4G' is not a valid integer value."});
}

TEST_CASE("the memo collects numbered values and saves its bytes")
{
    Recorder boxes;
    FakeForm form;
    TemporaryFolder folder;
    form.edit1.Type("44");
    // Two clicks with the same value give two entries, numbered 1 and 2, and the starting text is
    // gone.
    form.SpeedButton2Click();
    form.SpeedButton2Click();
    CHECK(form.memo1.Text() == "Hex[1] = 44\r\nHex[2] = 44\r\n");

    const std::string saved = folder.File("memo.txt");
    form.saveTo = SaveTarget{saved, saved};
    CHECK(RunGuarded([] { Form1->Savetofile1Click(); }));
    CHECK(FileBytes(saved) == "Hex[1] = 44\r\nHex[2] = 44\r\n");

    // The folder is never made, so the file cannot be created on either platform.
    const std::string missing = folder.File("missing") + "/memo.txt";
    form.saveTo = SaveTarget{missing, "the shown name"};
    CHECK_FALSE(RunGuarded([] { Form1->Savetofile1Click(); }));
    REQUIRE(boxes.shown.size() == 1);
    // Only the beginning is compared, as the rest is the system's own description. The quoted name
    // is the second one in SaveTarget, not the path that was opened.
    CHECK(boxes.shown[0].starts_with("display: Cannot create file \"the shown name\". "));

    form.Clear1Click();
    CHECK(form.memo1.LineCount() == 0);
}

TEST_CASE("the settings file places the window and sets its opacity, and is written at close")
{
    Recorder boxes;
    FakeForm form;
    TemporaryFolder folder;
    const std::string path = folder.File("settings.ini");
    UseSettingsFilePath(path);

    // The lines after the heading are top, left and track bar position, in that order; a negative
    // left is valid.
    WriteFile(path, "[SETTINGS]\r\n10\r\n-20\r\n5\r\n");
    CHECK(RunGuarded([] { Form1->FormShow(); }));
    CHECK(form.top == 10);
    CHECK(form.left == -20);
    CHECK(form.trackBar1.Position() == 5);
    // Moving the track bar runs its handler, which sets the opacity: 4 * 5 + 35 is 55.
    CHECK(form.alpha == 4 * 5 + 35);

    form.top = 30;
    form.left = 40;
    CHECK(RunGuarded([] { Form1->FormClose(); }));
    // Top and left are the form's values at closing, while the 5 is still the track bar's
    // position.
    CHECK(FileBytes(path) == "[SETTINGS]\r\n30\r\n40\r\n5\r\n");

    // A bad line: the lines before it stay applied.
    WriteFile(path, "[SETTINGS]\r\n1\r\nx\r\n9\r\n");
    CHECK_FALSE(RunGuarded([] { Form1->FormShow(); }));
    CHECK(form.top == 1);
    // The bad second line leaves left at the 40 set before closing.
    CHECK(form.left == 40);
    CHECK(boxes.shown == std::vector<std::string>{"display: 'x' is not a valid integer value."});

    // Closing fails where the file cannot be written: the window would stay open.
    UseSettingsFilePath(folder.File("missing") + "/settings.ini");
    boxes.shown.clear();
    CHECK_FALSE(RunGuarded([] { Form1->FormClose(); }));
    // Only the number of messages is checked, not the text.
    CHECK(boxes.shown.size() == 1);
}
