#include "table/view/finddlg.h"

#include "table/view/findhlp.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "table/view/GridPainting.h"

namespace kolmaro {

QFont FindDialogFont() {
    return ReportGridFont();
}

void CenterOnScreen(QDialog& dialog) {
    const QScreen* screen = dialog.screen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Moving before the first show also keeps Qt from centring the dialog over its parent.
    dialog.move(area.left() + (area.width() - dialog.width()) / 2,
                area.top() + (area.height() - dialog.height()) / 2);
}

namespace {

// Radio buttons spread over the group's height below its caption, as a radio group lays them out.
void PlaceRadios(QGroupBox* group, std::initializer_list<QRadioButton*> buttons) {
    const int top = 16, height = group->height() - top - 4;
    const int step = height / static_cast<int>(buttons.size());
    int y = top;
    for (QRadioButton* b : buttons) {
        b->setGeometry(8, y, group->width() - 12, std::min(step, 17));
        y += step;
    }
}

} // namespace

Tfinddlg::Tfinddlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("finddlg"));
    setWindowTitle(QStringLiteral("Find"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint); // a dialog frame: title and close button
    setFont(FindDialogFont());
    setFixedSize(360, 174);
    // A dialog border: no resizing, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Label1 = new QLabel(QStringLiteral("Text to find :"), this);
    Label1->setGeometry(9, 12, 59, 13);
    findtext = new QLineEdit(this);
    findtext->setObjectName(QStringLiteral("findtext"));
    findtext->setGeometry(72, 8, 233, 21);
    chkcase = new QCheckBox(QStringLiteral("Case sensitive"), this);
    chkcase->setGeometry(8, 40, 97, 17);
    chkfull = new QCheckBox(QStringLiteral("Whole words only"), this);
    chkfull->setGeometry(112, 40, 113, 17);
    chkregular = new QCheckBox(QStringLiteral("Regular expressions"), this);
    chkregular->setGeometry(230, 40, 123, 17);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(72, 144, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setGeometry(152, 144, 75, 25);
    Button3 = new QPushButton(QStringLiteral("Help"), this);
    Button3->setGeometry(232, 144, 75, 25);
    // No default button: Enter in the text box must not close the dialog.
    for (QPushButton* b : {Button1, Button2, Button3}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects as well
    connect(Button3, &QPushButton::clicked, this, &Tfinddlg::Button3Click);

    dir = new QGroupBox(QStringLiteral("Direction"), this);
    dir->setGeometry(144, 64, 129, 73);
    dirTopDown = new QRadioButton(QStringLiteral("Top - down"), dir);
    dirLeftRight = new QRadioButton(QStringLiteral("Left - right"), dir);
    PlaceRadios(dir, {dirTopDown, dirLeftRight});
    dirTopDown->setChecked(true);

    where = new QGroupBox(QStringLiteral("Where "), this);
    where->setGeometry(8, 64, 129, 73);
    whereGrid = new QRadioButton(QStringLiteral("In entire grid"), where);
    whereColumn = new QRadioButton(QStringLiteral("In current column"), where);
    whereRow = new QRadioButton(QStringLiteral("In current row"), where);
    PlaceRadios(where, {whereGrid, whereColumn, whereRow});
    whereGrid->setChecked(true);

    connect(findtext, &QLineEdit::returnPressed, this, &Tfinddlg::EnterPressed);
    // Any change starts the search over.
    connect(findtext, &QLineEdit::textChanged, this, [this] { searched_ = false; });
    for (QAbstractButton* option :
         std::initializer_list<QAbstractButton*>{chkcase, chkfull, chkregular, dirTopDown,
                                                 dirLeftRight, whereGrid, whereColumn, whereRow})
        connect(option, &QAbstractButton::toggled, this, [this] { searched_ = false; });

    setTabOrder(findtext, chkcase);
    setTabOrder(chkcase, chkfull);
    setTabOrder(chkfull, chkregular);
    setTabOrder(chkregular, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, dirTopDown);
    setTabOrder(dirTopDown, whereGrid);
    findtext->setFocus();
    CenterOnScreen(*this);
}

FindOptions Tfinddlg::Options() const {
    FindOptions o;
    o.caseSensitive = chkcase->isChecked();
    o.wholeCell = chkfull->isChecked();
    o.useExpressions = chkregular->isChecked();
    o.rowByRow = dirLeftRight->isChecked();
    o.currentColumnOnly = whereColumn->isChecked();
    o.currentRowOnly = whereRow->isChecked();
    return o;
}

std::string Tfinddlg::Text() const {
    return findtext->text().toStdString();
}

void Tfinddlg::EnterPressed() {
    const FindStep step = searched_ ? FindStep::Next : FindStep::First;
    searched_ = true;
    if (OnEnter)
        OnEnter(step);
}

void Tfinddlg::Button3Click() {
    Tfindhlp help(this);
    help.exec();
}

} // namespace kolmaro
