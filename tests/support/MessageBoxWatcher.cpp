#include "support/MessageBoxWatcher.h"

#include <QApplication>

#include <algorithm>

namespace kolmaro::test {

namespace {

constexpr int kPollMs = 10;

} // namespace

WindowWatcher::WindowWatcher(Match match, Act act, Windows windows)
    : match_(std::move(match)), act_(std::move(act)), windows_(windows) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(kPollMs);
    // The first look comes as soon as the command lets events through.
    QTimer::singleShot(0, &timer_, [this] { Poll(); });
}

void WindowWatcher::Poll() {
    if (windows_ == Windows::First && seen_)
        return;
    std::erase_if(acted_, [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !match_(w))
            continue;
        if (std::find(acted_.begin(), acted_.end(), w) != acted_.end())
            continue;
        // Marked before acting: acting may open the next window, and poll for it, from inside.
        acted_.emplace_back(w);
        seen_ = true;
        if (windows_ == Windows::First)
            timer_.stop();
        act_(w);
        return;
    }
}

MessageBoxWatcher::MessageBoxWatcher(Look look, Windows boxes)
    : look_(std::move(look)), watcher_([this](QMessageBox* box) { Answer(box); }, boxes) {}

void MessageBoxWatcher::Answer(QMessageBox* box) {
    shown_.push_back({box->windowTitle().toStdString(), box->text().toStdString(), box->icon()});
    const QPointer<QMessageBox> alive(box);
    if (look_)
        look_(*box);
    if (alive && alive->isVisible())
        alive->accept();
}

std::vector<std::string> MessageBoxWatcher::Texts() const {
    std::vector<std::string> texts;
    for (const Shown& s : shown_)
        texts.push_back(s.text);
    return texts;
}

} // namespace kolmaro::test
