#include "qt/controls.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QTabBar>

namespace {

// Qt's own accessible for a check box reports only the box and its caption as its extent;
// the designed control is wider, and all of it answers a click.
class CheckBoxAccessible : public QAccessibleWidget {
public:
    explicit CheckBoxAccessible(TCheckBox* box)
        : QAccessibleWidget(box, QAccessible::CheckBox)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const QString own = QAccessibleWidget::text(kind);
        return kind == QAccessible::Name && own.isEmpty() ? Box()->text().remove(u'&') : own;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Box()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == toggleAction() || action == pressAction())
            Box()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TCheckBox* Box() const { return static_cast<TCheckBox*>(widget()); }
};

QAccessibleInterface* CheckBoxFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TCheckBox") && object && object->isWidgetType())
        return new CheckBoxAccessible(static_cast<TCheckBox*>(object));
    return nullptr;
}

} // namespace

TCheckBox::TCheckBox(QWidget* parent)
    : QCheckBox(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&CheckBoxFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    connect(this, &QCheckBox::clicked, this, [this] { RunHandler(OnClick); });
}

// A click anywhere on the control toggles it, not only on the box and its caption.
bool TCheckBox::hitButton(const QPoint& position) const
{
    return rect().contains(position);
}

TSpeedButton::TSpeedButton(QWidget* parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTipDuration(2500);
    connect(this, &QToolButton::clicked, this, [this] { RunHandler(OnClick); });
}

TLabel::TLabel(QWidget* parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setToolTipDuration(2500);
}

void TLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    QLabel::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = event->button() == Qt::LeftButton && pressed_ && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        RunHandler(OnClick);
}

// ---------------------------------------------------------------------------------------

TTrackBar::TTrackBar(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    connect(this, &QAbstractSlider::valueChanged, this, &TTrackBar::RunChange);
    connect(this, &QAbstractSlider::sliderReleased, this, &TTrackBar::RunChange);
    // A step that cannot move the thumb (Right at the end) is still a scroll notification.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove && sliderPosition() == value())
            RunChange();
    });
}

void TTrackBar::SetPosition(int position)
{
    setValue(position);
}

// Up and Page Up step towards the minimum, Down and Page Down towards the maximum.
void TTrackBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TTrackBar::RunChange()
{
    RunHandler(OnChange);
}

// ---------------------------------------------------------------------------------------

TPageControl::TPageControl(QWidget* parent)
    : QTabWidget(parent)
{
    tabBar()->setFocusPolicy(Qt::StrongFocus);
    // The strip's scroll arrows would be Tab stops between the strip and the page; the
    // arrow keys already scroll it.
    for (QToolButton* arrow : tabBar()->findChildren<QToolButton*>())
        arrow->setFocusPolicy(Qt::NoFocus);
    const auto bind = [this](QKeySequence keys, int step) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step] { StepPage(step); });
        // X delivers Ctrl+Shift+Tab as both Ctrl+Shift+Tab and Ctrl+Backtab; Qt then
        // calls it ambiguous and sends it to one of the two, both of which step back.
        connect(shortcut, &QShortcut::activatedAmbiguously, this, [this, step] { StepPage(step); });
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Backtab), -1);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1);
}

void TPageControl::StepPage(int step)
{
    if (count() < 2)
        return;
    QWidget* focus = window()->focusWidget();
    QWidget* leaving = currentWidget();
    const bool focusOnPage = focus && leaving && leaving->isAncestorOf(focus);
    setCurrentIndex((currentIndex() + step + count()) % count());
    if (!focusOnPage)
        return;
    QWidget* page = currentWidget();
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    tabBar()->setFocus(Qt::TabFocusReason);
}
