#pragma once
#include <QComboBox>
#include <QString>

class QFocusEvent;
class QKeyEvent;
class QWheelEvent;

namespace kolmaro {

// An editable, unsorted combo box that completes the text being typed from its list: the first
// item beginning with what was typed is shown, with the completed part selected so that the next
// character replaces it. The events are Qt signals named as the program's handlers know them.
class TCompletingComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TCompletingComboBox(QWidget* parent = nullptr);

    // Whether a refused key beeps.
    bool BeepOnInvalidKey() const { return beepOnInvalidKey_; }
    void SetBeepOnInvalidKey(bool beep) { beepOnInvalidKey_ = beep; }

    // The most characters the text may hold; 0 for no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength);

    // What the user has typed so far: the prefix completion works from.
    const QString& TypedText() const { return typedText_; }

    // Sets the text as the program does: the first item beginning with it becomes the current
    // item, shown with the completed part selected. Raises no event.
    void SetText(const QString& text);

signals:
    // The user changed the text or chose an item.
    void OnChange();
    // An item was chosen: from the list, with the keys or the wheel, or by completion.
    void OnClick();
    // Typing completed the text to an item.
    void OnMatch();
    // The box was left with a text that is no item.
    void OnNotInList();
    // The list closed.
    void OnCloseUp();
    void OnMouseEnter();
    void OnMouseLeave();

protected:
    // A derived box's own step for a printable character, Enter and Escape, run before
    // completion (after the clearing, for Escape); true when it took the key. Here: a printable
    // key is refused when the text has reached MaxLength and nothing is selected.
    virtual bool KeyPressStep(QKeyEvent* event);

    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hidePopup() override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // After a cut or a paste has changed the text: completes from the whole text.
    void AfterCutOrPaste();
    // The Delete step: the typed text becomes the whole text without what the key deletes.
    void TakeTextForDelete();
    // Beeps when BeepOnInvalidKey is set.
    void Beep() const;
    // Sets the current item and the text with the box's own signals held back.
    void ShowItem(int index, const QString& text);

    // The start and length of the text's selection; without one, the caret and 0.
    int SelStart() const;
    int SelLength() const;

    QString typedText_;

private:
    // The box has lost the focus to another control of its window.
    void Leave();
    void TypeCharacter(QKeyEvent* event);
    void Backspace(QKeyEvent* event);
    // Shows the first item beginning with the typed text; false when none does.
    bool Complete(bool raiseEvents);
    void ChooseByUser(int index);
    QStringList Items() const;

    bool beepOnInvalidKey_ = true;
    int maxLength_ = 0;
};

} // namespace kolmaro
