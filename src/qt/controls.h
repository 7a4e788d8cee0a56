#pragma once

// The controls every handler is written against: the text controls have files of their
// own, the small ones are here.

#include "qt/control_text.h"
#include "qt/edit.h"
#include "qt/memo.h"
#include "form/control_operations.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

class TCheckBox : public QCheckBox, public CheckBoxControl {
    Q_OBJECT

public:
    explicit TCheckBox(QWidget* parent = nullptr);
    bool Checked() const override { return isChecked(); }
    // A click or Space: the box takes the focus, toggles, then this runs.
    Handler OnClick;

protected:
    bool hitButton(const QPoint& position) const override;
};

// Flat tool button: never takes the focus.
class TSpeedButton : public QToolButton {
    Q_OBJECT

public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    Handler OnClick;
};

// Label that answers a left-button press and release over it; never takes the focus.
class TLabel : public QLabel, public LabelControl {
    Q_OBJECT

public:
    explicit TLabel(QWidget* parent = nullptr);
    std::string Caption() const override { return FromQString(text()); }
    void SetCaption(std::string_view caption) override { setText(ToQString(caption)); }
    Handler OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// Slider. A program write is clamped to the range and raises the change only when the
// position really changes; every user step and the release raise it, changed or not.
class TTrackBar : public QSlider, public TrackBarControl {
    Q_OBJECT

public:
    explicit TTrackBar(QWidget* parent = nullptr);
    int Position() const override { return value(); }
    void SetPosition(int position) override;
    Handler OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RunChange();
};

// Page control. A click on a tab gives the tab strip the focus; Ctrl+Tab and
// Ctrl+Shift+Tab show the next and previous page, and when the focus was on the page being
// left it moves to the first control in tab order of the new page.
class TPageControl : public QTabWidget {
    Q_OBJECT

public:
    explicit TPageControl(QWidget* parent = nullptr);

private:
    void StepPage(int step);
};
