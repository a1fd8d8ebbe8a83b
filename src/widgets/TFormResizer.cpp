#include "widgets/TFormResizer.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

namespace kolmaro {

QSize OuterSize(const QWidget* widget) {
    return widget->isWindow() ? widget->frameGeometry().size() : widget->size();
}

bool IsPlacedByLayout(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    const QLayout* layout = parent ? parent->layout() : nullptr;
    return layout && (layout->indexOf(widget) >= 0 || layout->menuBar() == widget);
}

bool HasPlatformHeight(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractButton*>(widget);
}

namespace {

// Other widgets place their children themselves; those children are no designed controls.
bool IsPlainContainer(const QWidget* widget) {
    const QMetaObject* type = widget->metaObject();
    return type == &QWidget::staticMetaObject || type == &QFrame::staticMetaObject ||
           type == &QGroupBox::staticMetaObject;
}

void CollectControls(const QWidget* parent, std::vector<QWidget*>& controls) {
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow())
            continue;
        controls.push_back(widget);
        if (IsPlainContainer(widget))
            CollectControls(widget, controls);
    }
}

QObject* CheckedOwner(QObject* owner) {
    if (!owner)
        throw EResizerException("TFormResizer created without an owner");
    if (!owner->isWidgetType())
        throw EResizerException("TFormResizer owner must be a panel or form");
    return owner;
}

} // namespace

std::vector<QWidget*> DesignedControls(QWidget* owner) {
    std::vector<QWidget*> controls;
    CollectControls(owner, controls);
    return controls;
}

TSingleResizer::TSingleResizer(QWidget* control, QWidget* form) : control_(control), form_(form) {
    if (!control)
        throw EResizerException("TSingleResizer created without a component link");
    if (!form)
        throw EResizerException("TSingleResizer created without a parent form link");
    Recorded = {control->x(), control->y(), control->width(), control->height()};
    const QSize formSize = OuterSize(form);
    RecordedFormHeight = formSize.height();
    RecordedFormWidth = formSize.width();
    // Labels size themselves to their text.
    Resize.width = qobject_cast<QLabel*>(control) == nullptr;
    // Stretched taller, these draw their frame around empty space.
    OwnHeight = HasPlatformHeight(control);
}

void TSingleResizer::ResizeControl(double widthRatio, double heightRatio, double newWidth,
                                   double newHeight) {
    QWidget* control = control_;
    if (!control || IsPlacedByLayout(control))
        return;
    const ControlBounds current{control->x(), control->y(), control->width(), control->height()};
    ControlBounds b =
        RescaledBounds(current, Recorded, Resize, RecordedFormWidth, RecordedFormHeight, widthRatio,
                       heightRatio, newWidth, newHeight);
    if (OwnHeight)
        b = CentredOnSlot(b, control->sizeHint().height());
    control->setGeometry(b.left, b.top, b.width, b.height);
}

TFormResizer::TFormResizer(QObject* owner) : QObject(CheckedOwner(owner)) {}

TFormResizer::~TFormResizer() = default;

QWidget* TFormResizer::Owner() const {
    return static_cast<QWidget*>(parent());
}

void TFormResizer::RecordLayout() {
    if (recorded_)
        return;
    recorded_ = true;
    QWidget* owner = Owner();
    const QSize outer = OuterSize(owner);
    recordedHeight_ = outer.height();
    recordedWidth_ = outer.width();
    frame_ = outer - owner->size();
    for (QWidget* control : DesignedControls(owner))
        records_.push_back(std::make_unique<TSingleResizer>(control, owner));
}

void TFormResizer::TakeFrame() {
    // A window is recorded before it is first shown, when the window system has not told its
    // frame yet. The recorded outer size takes the frame as reported now, so that the frame
    // arriving is no resize and the designed size still gives ratio 1.
    QWidget* owner = Owner();
    const QSize frame = OuterSize(owner) - owner->size();
    if (frame == frame_)
        return;
    const QSize change = frame - frame_;
    frame_ = frame;
    recordedWidth_ += change.width();
    recordedHeight_ += change.height();
    for (const auto& record : records_) {
        record->RecordedFormWidth += change.width();
        record->RecordedFormHeight += change.height();
    }
}

void TFormResizer::ApplyResize() {
    QWidget* owner = Owner();
    TakeFrame();
    if (enforceMinSize_) {
        // Each resize raises the owner's resize event, which comes back here.
        if (OuterSize(owner).height() < recordedHeight_)
            owner->resize(owner->width(), recordedHeight_ - frame_.height());
        if (OuterSize(owner).width() < recordedWidth_)
            owner->resize(recordedWidth_ - frame_.width(), owner->height());
    }
    const QSize outer = OuterSize(owner);
    const double width = outer.width();
    const double height = outer.height();
    for (const auto& record : records_) {
        const double widthRatio = width / recordedWidth_;
        const double heightRatio = height / recordedHeight_;
        record->ResizeControl(widthRatio, heightRatio, width, height);
        emit OnPostResize(this, record->Control(), widthRatio, heightRatio);
    }
}

} // namespace kolmaro
