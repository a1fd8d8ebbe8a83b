#include "print/UPrintDlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <exception>
#include <vector>

namespace kolmaro {

namespace {

constexpr int kClientWidth = 410;
constexpr int kClientHeight = 256;

template <class W> W* Place(W* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, width, height);
    return w;
}

// An auto-exclusive radio button refuses to be cleared while it is the checked one; the dialog
// clears all three when the borders are of another kind.
void SetRadio(QRadioButton* b, bool checked) {
    if (b->isChecked() == checked)
        return;
    b->setAutoExclusive(false);
    b->setChecked(checked);
    b->setAutoExclusive(true);
}

// The designed widths were measured for a narrower face and a smaller gap after the indicator;
// a caption that would be cut off here gets the width it needs, and no more.
void FitCaption(QAbstractButton* b, QStyle::SubElement contents) {
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    const QRect rect = b->style()->subElementRect(contents, &option, b);
    const int missing = b->fontMetrics().horizontalAdvance(b->text()) - rect.width();
    if (missing > 0)
        b->resize(b->width() + missing, b->height());
}

// Whether any line holds more than blanks.
bool AnyText(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find_first_not_of(" \t") != std::string::npos;
    });
}

std::string MemoText(const QPlainTextEdit* memo) {
    return memo->toPlainText().toStdString();
}

} // namespace

TPrintDlg::TPrintDlg(QWidget* parent, TPrintsettings& settings, std::string fileName,
                     std::string section)
    : QDialog(parent), settings_(settings), fileName_(std::move(fileName)),
      section_(std::move(section)) {
    setObjectName("PrintDlg");
    setWindowTitle(QStringLiteral("Print Settings"));
    // A fixed dialog border with only the close button, above the other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(kClientWidth, kClientHeight);
    setModal(false);
    // A window takes its parent's font only when asked to.
    setAttribute(Qt::WA_WindowPropagation);
    if (parent)
        setFont(parent->font());

    Bevel1 = Place(new QFrame(this), 8, 8, 393, 185);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Label1 = Place(new QLabel(QStringLiteral("Title"), this), 24, 16, 20, 13);
    Title = Place(new QPlainTextEdit(this), 24, 32, 361, 65);
    Title->setObjectName("Title");
    Title->setTabChangesFocus(true);
    // Long lines wrap on screen; a line is what the user ends with Enter.
    Title->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const auto check = [this](const char* name, const char* caption, int left, int top, int width,
                              bool ticked) {
        auto* box = Place(new QCheckBox(QString::fromLatin1(caption), this), left, top, width, 17);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(ticked);
        FitCaption(box, QStyle::SE_CheckBoxContents);
        return box;
    };
    PrintDate = check("PrintDate", "Print date", 24, 105, 73, false);
    PrintPageNumbers = check("PrintPageNumbers", "Print page numbers", 104, 105, 113, false);
    FitToPage = check("FitToPage", "Fit to page", 232, 105, 97, false);
    AutoSize = check("AutoSize", "Auto size", 320, 105, 73, true);
    PrintTime = check("PrintTime", "Print time", 24, 132, 73, false);
    PrintCentered = check("PrintCentered", "Print centered", 104, 132, 97, true);
    LScape = check("LScape", "Landscape", 232, 132, 73, false);
    PrintBorders = check("PrintBorders", "Print borders", 24, 168, 97, true);
    // One parent for the three, so they exclude each other.
    const auto radio = [this](const char* name, const char* caption, int left, int width,
                              bool selected) {
        auto* b = Place(new QRadioButton(QString::fromLatin1(caption), this), left, 168, width, 17);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(selected);
        FitCaption(b, QStyle::SE_RadioButtonContents);
        return b;
    };
    Horiz = radio("Horiz", "Horz.", 120, 46, false);
    Vert = radio("Vert", "Vert.", 176, 45, false);
    All = radio("All", "All", 224, 41, true);
    OKBtn = Place(new QPushButton(QStringLiteral("OK"), this), 127, 212, 75, 25);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = Place(new QPushButton(QStringLiteral("Cancel"), this), 223, 212, 75, 25);
    CancelBtn->setObjectName("CancelBtn");
    const std::vector<QWidget*> order = {
        OKBtn,         CancelBtn, PrintDate, PrintTime, PrintBorders, FitToPage, PrintPageNumbers,
        PrintCentered, AutoSize,  LScape,    Title,     Vert,         Horiz,     All};
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The three buttons are one tab stop, at the selected one; the arrow keys move between them.
    for (QRadioButton* b : {Horiz, Vert, All}) {
        const auto follow = [b](bool checked) {
            b->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        };
        follow(b->isChecked());
        connect(b, &QRadioButton::toggled, b, follow);
    }

    // The first control in the tab order has the focus when the dialog first shows.
    OKBtn->setFocus();

    connect(OKBtn, &QPushButton::clicked, this, [this] { Run([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { Run([this] { CancelBtnClick(); }); });
    FormCreate();
}

void TPrintDlg::Run(const std::function<void()>& command) {
    if (runner_) {
        runner_(command);
        return;
    }
    try {
        command();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QString(), QString::fromStdString(e.what()));
    }
}

void TPrintDlg::FormCreate() {
    settingsFileProblem_ = RestorePrintOptions(settings_, fileName_, section_);
    // Every line ended, as the file keeps them: reading the memo back drops only the empty line
    // after the last end, so a title that ends in an empty line comes back whole.
    QString text;
    for (const std::string& line : settings_.TitleLines)
        text += QString::fromStdString(line) + QLatin1Char('\n');
    Title->setPlainText(text);
    PrintTime->setChecked(settings_.Time == ppTopLeft);
    PrintDate->setChecked(settings_.Date == ppTopRight);
    PrintPageNumbers->setChecked(settings_.PageNr == ppBottomCenter);
    SetRadio(Vert, settings_.Borders == pbVertical);
    SetRadio(Horiz, settings_.Borders == pbHorizontal);
    SetRadio(All, settings_.Borders == pbSingle);
    PrintBorders->setChecked(settings_.Borders != pbNoborder);
    FitToPage->setChecked(settings_.FitToPage == fpAlways);
    AutoSize->setChecked(!settings_.NoAutoSize);
    PrintCentered->setChecked(settings_.Centered);
    LScape->setChecked(settings_.Orientation == poLandscape);
}

void TPrintDlg::OKBtnClick() {
    SetPrintOptions();
    hide();
}

void TPrintDlg::CancelBtnClick() {
    hide();
}

void TPrintDlg::reject() {
    CancelBtnClick();
}

void TPrintDlg::SetPrintOptions() {
    settings_.TitleLines = SplitTextLines(MemoText(Title));
    // Lines typed where nothing would print them are meant to print.
    if (settings_.Title == ppNone && AnyText(settings_.TitleLines))
        settings_.Title = ppTopCenter;
    settings_.Time = PrintTime->isChecked() ? ppTopLeft : ppNone;
    settings_.Date = PrintDate->isChecked() ? ppTopRight : ppNone;
    settings_.PageNr = PrintPageNumbers->isChecked() ? ppBottomCenter : ppNone;
    if (PrintBorders->isChecked()) {
        // With none of the three selected the borders stay what they were (double lines, a
        // frame: kinds the file names and the dialog does not), unless that is no line at all.
        if (Vert->isChecked())
            settings_.Borders = pbVertical;
        if (Horiz->isChecked())
            settings_.Borders = pbHorizontal;
        if (All->isChecked() || settings_.Borders == pbNoborder) {
            settings_.Borders = pbSingle;
            SetRadio(All, true);
        }
    } else {
        settings_.Borders = pbNoborder;
    }
    settings_.FitToPage = FitToPage->isChecked() ? fpAlways : fpNever;
    settings_.NoAutoSize = !AutoSize->isChecked();
    settings_.Orientation = LScape->isChecked() ? poLandscape : poPortrait;
    settings_.Centered = PrintCentered->isChecked();
    StorePrintOptions(settings_, fileName_, section_);
}

void TPrintDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace kolmaro
