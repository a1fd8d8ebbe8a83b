#pragma once

namespace kolmaro {

// The mouse cursor of the window a long command runs in.
class CursorControl {
public:
    virtual ~CursorControl() = default;
    virtual void SetHourglass() = 0;
    virtual void SetArrow() = 0;
};

// For code that runs where there is no window (tests, the command line).
class NoCursor final : public CursorControl {
public:
    void SetHourglass() override {}
    void SetArrow() override {}
};

} // namespace kolmaro
