#include "table/view/findhlp.h"

#include "table/view/finddlg.h"

#include <QLabel>
#include <QPushButton>

namespace kolmaro {

Tfindhlp::Tfindhlp(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("findhlp"));
    setWindowTitle(QStringLiteral("Find help"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint); // a dialog frame: title and close button
    setFont(FindDialogFont());
    setFixedSize(360, 147);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    setPalette(p);
    setAutoFillBackground(true);

    const auto label = [this](int left, int top, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setTextFormat(Qt::PlainText); // shown as written: "&" is an ampersand
        l->move(left, top);
        l->adjustSize();
        return l;
    };
    Label1 = label(10, 16, "Regular expressions can consist of :");
    Label6 = label(8, 40, "* or ?");
    Label2 = label(56, 40, "meaning any or single character can be substituted on position");
    Label7 = label(8, 56, "> or <");
    Label3 = label(56, 57, "meaning text must be alphabetically larger or less ");
    Label8 = label(16, 72, "!");
    Label4 = label(56, 74, "negation of the condition");
    Label9 = label(10, 88, "& or ^");
    Label5 = label(56, 91, "and or or function of two conditions");

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(152, 112, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    CenterOnScreen(*this);
}

} // namespace kolmaro
