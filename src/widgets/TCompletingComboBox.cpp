#include "widgets/TCompletingComboBox.h"

#include "widgets/MruHistory.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>

namespace kolmaro {

namespace {

bool IsPrintable(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint())
        return false;
    // Control and Meta make commands; Control with Alt is AltGr on some keyboards.
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::MetaModifier)
        return false;
    return !(mods & Qt::ControlModifier) || (mods & Qt::AltModifier);
}

bool IsCutOrPaste(const QKeyEvent* event) {
    return event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
           (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier);
}

// The box is left only for another control of its window; focus that goes to a popup (a menu,
// the box's own list) or to another window comes back.
bool LeavesControl(Qt::FocusReason reason) {
    return reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason &&
           reason != Qt::ActiveWindowFocusReason;
}

} // namespace

TCompletingComboBox::TCompletingComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Qt's own completer would compete with ours.
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TCompletingComboBox::OnChange);
    connect(this, &QComboBox::activated, this, &TCompletingComboBox::ChooseByUser);
}

void TCompletingComboBox::SetMaxLength(int maxLength) {
    maxLength_ = maxLength;
    lineEdit()->setMaxLength(maxLength > 0 ? maxLength : 32767);
}

void TCompletingComboBox::SetText(const QString& text) {
    typedText_ = text;
    if (!Complete(false))
        ShowItem(currentIndex(), text);
}

bool TCompletingComboBox::KeyPressStep(QKeyEvent* event) {
    if (maxLength_ > 0 && IsPrintable(event) && lineEdit()->text().size() >= maxLength_ &&
        !lineEdit()->hasSelectedText()) {
        Beep();
        return true;
    }
    return false;
}

void TCompletingComboBox::keyPressEvent(QKeyEvent* event) {
    if (IsPrintable(event)) {
        if (KeyPressStep(event))
            event->accept();
        else
            TypeCharacter(event);
        return;
    }
    const bool cutOrPaste = IsCutOrPaste(event);
    switch (event->key()) {
    case Qt::Key_Backspace:
        Backspace(event);
        return;
    case Qt::Key_Escape:
        typedText_.clear();
        ShowItem(-1, QString());
        emit OnClick();
        emit OnChange();
        KeyPressStep(event);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (KeyPressStep(event)) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        typedText_.clear();
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        typedText_ = lineEdit()->text();
        break;
    case Qt::Key_Delete:
        if (!cutOrPaste)
            TakeTextForDelete();
        break;
    default:
        break;
    }
    QComboBox::keyPressEvent(event);
    if (cutOrPaste)
        AfterCutOrPaste();
}

void TCompletingComboBox::TypeCharacter(QKeyEvent* event) {
    const int start = SelStart();
    const int length = SelLength();
    const QString before = typedText_;
    QString typed = before;
    if (length > 0)
        typed.remove(start, length);
    typed.insert(std::min<qsizetype>(start, typed.size()), event->text());
    typedText_ = typed;
    if (Complete(true)) {
        event->accept();
        return;
    }
    // Drop the offered completion: back to what was typed, keeping a selection the user made
    // within it, so that the character replaces that selection as in any edit field.
    const int keepStart = std::min<int>(start, static_cast<int>(before.size()));
    const int keepEnd = std::min<int>(start + length, static_cast<int>(before.size()));
    ShowItem(currentIndex(), before);
    if (keepEnd > keepStart)
        lineEdit()->setSelection(keepStart, keepEnd - keepStart);
    else
        lineEdit()->setCursorPosition(keepStart);
    QComboBox::keyPressEvent(event);
}

void TCompletingComboBox::Backspace(QKeyEvent* event) {
    // Nothing typed to take back: the key is refused.
    if (typedText_.isEmpty()) {
        Beep();
        event->accept();
        return;
    }
    const int start = SelStart();
    const int length = SelLength();
    if (start < typedText_.size()) {
        if (length > 0)
            typedText_.remove(start, length);
        else if (start > 0) // the character the edit field's Backspace removes
            typedText_.remove(start - 1, 1);
    } else {
        typedText_.chop(1);
    }
    emit OnChange();
    if (typedText_.isEmpty()) {
        ShowItem(-1, QString());
        emit OnClick();
        emit OnChange();
        QComboBox::keyPressEvent(event);
        return;
    }
    if (Complete(true)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TCompletingComboBox::TakeTextForDelete() {
    QString text = lineEdit()->text();
    if (SelLength() > 0)
        text.remove(SelStart(), SelLength());
    else
        text.remove(lineEdit()->cursorPosition(), 1);
    typedText_ = text;
}

void TCompletingComboBox::AfterCutOrPaste() {
    typedText_ = lineEdit()->text();
    Complete(true);
}

bool TCompletingComboBox::Complete(bool raiseEvents) {
    const int index = FirstCompletion(Items(), typedText_);
    if (index < 0)
        return false;
    const QString item = itemText(index);
    ShowItem(index, item);
    // Selected backwards, so that the caret stays at the end of what was typed.
    lineEdit()->setSelection(static_cast<int>(item.size()),
                             static_cast<int>(typedText_.size() - item.size()));
    if (raiseEvents) {
        emit OnClick();
        emit OnChange();
        emit OnMatch();
    }
    return true;
}

void TCompletingComboBox::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (view()->isVisible() || delta == 0) {
        QComboBox::wheelEvent(event);
        return;
    }
    event->accept();
    const int current = currentIndex();
    if (count() == 0 || (delta < 0 && current + 1 >= count()))
        return;
    const int target = delta < 0 ? current + 1 : std::max(current - 1, 0);
    ShowItem(target, itemText(target));
    if (hasFocus())
        lineEdit()->selectAll();
    emit OnClick();
    emit OnChange();
}

void TCompletingComboBox::ChooseByUser(int index) {
    typedText_.clear();
    // The platform's combo box shows a chosen item selected, so typing replaces it.
    if (index >= 0 && hasFocus())
        lineEdit()->selectAll();
    emit OnClick();
    emit OnChange();
}

void TCompletingComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (LeavesControl(event->reason()))
        Leave();
}

void TCompletingComboBox::Leave() {
    typedText_.clear();
    const QString text = lineEdit()->text();
    if (text.isEmpty())
        return;
    const int index = IndexOfEntry(Items(), text);
    if (index >= 0)
        ShowItem(index, itemText(index));
    else
        emit OnNotInList();
}

void TCompletingComboBox::hidePopup() {
    QComboBox::hidePopup();
    emit OnCloseUp();
}

void TCompletingComboBox::enterEvent(QEnterEvent* event) {
    QComboBox::enterEvent(event);
    emit OnMouseEnter();
}

void TCompletingComboBox::leaveEvent(QEvent* event) {
    QComboBox::leaveEvent(event);
    emit OnMouseLeave();
}

bool TCompletingComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress)
        typedText_ = lineEdit()->text();
    return QComboBox::eventFilter(watched, event);
}

void TCompletingComboBox::Beep() const {
    if (beepOnInvalidKey_)
        QApplication::beep();
}

void TCompletingComboBox::ShowItem(int index, const QString& text) {
    const QSignalBlocker block(this);
    setCurrentIndex(index);
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

int TCompletingComboBox::SelStart() const {
    return lineEdit()->hasSelectedText() ? lineEdit()->selectionStart()
                                         : lineEdit()->cursorPosition();
}

int TCompletingComboBox::SelLength() const {
    return lineEdit()->selectionLength();
}

QStringList TCompletingComboBox::Items() const {
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

} // namespace kolmaro
