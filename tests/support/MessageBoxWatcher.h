#pragma once
// Watchers that answer the windows a command shows from inside its own event loop: a test starts
// one, runs the command, and then reads what the watcher saw.
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace kolmaro::test {

// Whether a watcher acts on the first window it finds only, or on every one shown while it lives.
enum class Windows { First, Every };

// Acts on the visible top-level windows that `match` picks as soon as they are shown, once per
// showing, while it lives.
class WindowWatcher {
public:
    using Match = std::function<bool(QWidget*)>;
    using Act = std::function<void(QWidget*)>;

    WindowWatcher(Match match, Act act, Windows windows);
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;

    // Whether a window was found and acted on.
    bool Seen() const { return seen_; }

private:
    void Poll();

    Match match_;
    Act act_;
    Windows windows_;
    bool seen_ = false;
    // The windows acted on that are still shown; acting may run an event loop that polls again.
    std::vector<QPointer<QWidget>> acted_;
    QTimer timer_;
};

// Calls `act` on the first (or every) visible top-level window of type T as soon as it is shown.
template <class T> class WhenShown {
public:
    explicit WhenShown(std::function<void(T*)> act, Windows windows = Windows::First)
        : watcher_([](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
                   [act = std::move(act)](QWidget* w) { act(static_cast<T*>(w)); }, windows) {}

    bool Seen() const { return watcher_.Seen(); }

private:
    WindowWatcher watcher_;
};

// Answers the first (or every) message box shown while it lives and keeps what each one showed.
// `look` sees each box before it is answered and may press a button itself; a box still shown
// after it is accepted.
class MessageBoxWatcher {
public:
    using Look = std::function<void(QMessageBox&)>;

    explicit MessageBoxWatcher(Look look = {}, Windows boxes = Windows::First);
    explicit MessageBoxWatcher(Windows boxes) : MessageBoxWatcher(Look{}, boxes) {}

    bool Seen() const { return !shown_.empty(); }
    // The first box's title, text and icon; empty and NoIcon while none was shown.
    std::string Title() const { return shown_.empty() ? std::string() : shown_.front().title; }
    std::string Text() const { return shown_.empty() ? std::string() : shown_.front().text; }
    QMessageBox::Icon Icon() const {
        return shown_.empty() ? QMessageBox::NoIcon : shown_.front().icon;
    }
    // The texts of all boxes answered, in the order they were shown.
    std::vector<std::string> Texts() const;

private:
    struct Shown {
        std::string title, text;
        QMessageBox::Icon icon;
    };
    void Answer(QMessageBox* box);

    Look look_;
    std::vector<Shown> shown_;
    WhenShown<QMessageBox> watcher_;
};

} // namespace kolmaro::test
