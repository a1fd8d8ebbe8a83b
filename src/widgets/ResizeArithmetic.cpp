#include "widgets/ResizeArithmetic.h"

#include <cmath>

namespace kolmaro {

int RoundHalfEven(double value) {
    // Spelled out rather than left to the floating-point rounding mode.
    double result = std::floor(value);
    const double fraction = value - result;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(result, 2.0) != 0.0))
        result += 1.0;
    return static_cast<int>(result);
}

ControlBounds RescaledBounds(const ControlBounds& current, const ControlBounds& recorded,
                             const ResizeFlags& flags, int recordedFormWidth,
                             int recordedFormHeight, double widthRatio, double heightRatio,
                             double newFormWidth, double newFormHeight) {
    ControlBounds b = current;
    if (RoundHalfEven(newFormHeight) == recordedFormHeight &&
        RoundHalfEven(newFormWidth) == recordedFormWidth) {
        // Going back to the recorded size must not carry the rounding of earlier sizes.
        if (flags.height)
            b.height = recorded.height;
        if (flags.width)
            b.width = recorded.width;
        if (flags.left)
            b.left = recorded.left;
        if (flags.top)
            b.top = recorded.top;
        return b;
    }
    if (flags.height)
        b.height = RoundHalfEven(recorded.height * heightRatio);
    if (flags.width)
        b.width = RoundHalfEven(recorded.width * widthRatio);
    if (flags.left)
        b.left = RoundHalfEven(recorded.left * widthRatio);
    if (flags.top)
        b.top = RoundHalfEven(recorded.top * heightRatio);
    return b;
}

ControlBounds CentredOnSlot(const ControlBounds& slot, int height) {
    ControlBounds b = slot;
    // An odd pixel left over goes below, also where the control is taller than its slot.
    b.top = slot.top + static_cast<int>(std::floor((slot.height - height) / 2.0));
    b.height = height;
    return b;
}

} // namespace kolmaro
