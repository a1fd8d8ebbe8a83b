#pragma once
#include "table/FindInReport.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kolmaro {

// Which search Enter in the Find dialog's text box asks for.
enum class FindStep { First, Next };

// The Find dialog: the text to find and how to look for it. It always opens empty, unticked,
// "Top - down" and "In entire grid".
class Tfinddlg : public QDialog {
    Q_OBJECT
public:
    explicit Tfinddlg(QWidget* parent = nullptr);

    // Called for Enter in the text box, which searches without closing the dialog: Find First
    // the first time and after any change to the text or the options, Find Next after that.
    std::function<void(FindStep)> OnEnter;

    // The options as the controls stand.
    FindOptions Options() const;
    // The text as typed, not trimmed.
    std::string Text() const;

    QLabel* Label1;
    QLineEdit* findtext;
    QCheckBox* chkcase;
    QCheckBox* chkfull;
    QCheckBox* chkregular;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QGroupBox* dir;
    QRadioButton* dirTopDown;
    QRadioButton* dirLeftRight;
    QGroupBox* where;
    QRadioButton* whereGrid;
    QRadioButton* whereColumn;
    QRadioButton* whereRow;

    // Shows the Find help dialog; this dialog stays as it is.
    void Button3Click();

private:
    void EnterPressed();

    // Whether Enter has searched for the text and options as they stand.
    bool searched_ = false;
};

// The font of the Find dialogs.
QFont FindDialogFont();

// Places a Find dialog in the middle of its screen rather than over the window that opened it.
void CenterOnScreen(QDialog& dialog);

} // namespace kolmaro
