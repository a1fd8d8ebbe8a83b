#pragma once
#include "widgets/ResizeArithmetic.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <vector>

namespace kolmaro {

// A resizer that cannot be built: no owner, an owner that is no widget, or a record without its
// control or form.
class EResizerException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A widget's outer size: for a window, its frame included as far as the window system reports
// one (before a window is first shown, and on platforms without frames, that is none).
QSize OuterSize(const QWidget* widget);

// Whether the widget is placed by its parent's layout (Qt's counterpart of a control aligned to
// fill its parent), so that bounds set on it would not hold.
bool IsPlacedByLayout(const QWidget* widget);

// Whether the platform fixes the widget's height (combo boxes, spin boxes, line edits, buttons),
// so that it keeps its size hint's height at any window size.
bool HasPlatformHeight(const QWidget* widget);

// The controls designed on `owner`, parents before their children: its child widgets and,
// through plain containers (QWidget, QFrame, QGroupBox), theirs. Windows and the inner parts of
// compound widgets (a combo box's edit field, a table's scroll bars) are not included.
std::vector<QWidget*> DesignedControls(QWidget* owner);

// The recorded bounds of one control, and how it follows the window's size.
class TSingleResizer {
public:
    // Records the control's bounds and the form's outer size; a label keeps its width, and a
    // control whose height the platform fixes keeps that height.
    TSingleResizer(QWidget* control, QWidget* form);

    // The control; null once it has been destroyed, and the record is skipped from then on.
    QWidget* Control() const { return control_; }
    QWidget* Form() const { return form_; }

    // Sets the control's bounds for the form's new outer size (one of its own height centred on
    // the height it would get); a control placed by a layout is left alone.
    void ResizeControl(double widthRatio, double heightRatio, double newWidth, double newHeight);

    ResizeFlags Resize;
    // The control is as tall as its size hint says, centred on its rescaled bounds.
    bool OwnHeight = false;
    ControlBounds Recorded;
    int RecordedFormHeight = 0;
    int RecordedFormWidth = 0;

private:
    QPointer<QWidget> control_;
    QPointer<QWidget> form_;
};

// Keeps every control of a window at its designed position and size in proportion to the
// window's outer size, and optionally keeps the window from becoming smaller than designed.
class TFormResizer : public QObject {
    Q_OBJECT
public:
    // Becomes a child of `owner`, which must be a widget (the window, or a panel).
    explicit TFormResizer(QObject* owner);
    ~TFormResizer() override;

    bool EnforceMinSize() const { return enforceMinSize_; }
    void SetEnforceMinSize(bool enforce) { enforceMinSize_ = enforce; }

    // Records the owner's outer size and the bounds of its designed controls; only the first
    // call does anything.
    void RecordLayout();

    // Restores the recorded size where the owner has become smaller (with EnforceMinSize) and
    // rescales every recorded control to the owner's current outer size.
    void ApplyResize();

    bool IsRecorded() const { return recorded_; }
    int RecordedWidth() const { return recordedWidth_; }
    int RecordedHeight() const { return recordedHeight_; }
    const std::vector<std::unique_ptr<TSingleResizer>>& Records() const { return records_; }

signals:
    // After each control has been resized, with the ratios it was resized by.
    void OnPostResize(kolmaro::TFormResizer* resizer, QWidget* control, double widthRatio,
                      double heightRatio);

private:
    QWidget* Owner() const;
    void TakeFrame();

    bool enforceMinSize_ = false;
    bool recorded_ = false;
    int recordedWidth_ = 0;
    int recordedHeight_ = 0;
    // The frame counted in the recorded outer size.
    QSize frame_;
    std::vector<std::unique_ptr<TSingleResizer>> records_;
};

} // namespace kolmaro
