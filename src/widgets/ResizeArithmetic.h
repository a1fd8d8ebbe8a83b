#pragma once

namespace kolmaro {

// Rounds to the nearest integer, a half to the even neighbour (2.5 -> 2, 3.5 -> 4).
int RoundHalfEven(double value);

// A control's position within its parent and its size, in pixels.
struct ControlBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ControlBounds&) const = default;
};

// Which of a control's bounds follow the window's size.
struct ResizeFlags {
    bool left = true;
    bool top = true;
    bool width = true;
    bool height = true;
};

// A control's bounds for the window's new outer size. At the recorded size (after rounding) each
// flagged bound gets its recorded value exactly; otherwise it is the recorded value times the
// ratio, rounded. Bounds not flagged keep their current value.
ControlBounds RescaledBounds(const ControlBounds& current, const ControlBounds& recorded,
                             const ResizeFlags& flags, int recordedFormWidth,
                             int recordedFormHeight, double widthRatio, double heightRatio,
                             double newFormWidth, double newFormHeight);

// The bounds of a control whose height is its own: `height` tall and centred on the height that
// `slot` gives it, its other bounds those of `slot`.
ControlBounds CentredOnSlot(const ControlBounds& slot, int height);

} // namespace kolmaro
