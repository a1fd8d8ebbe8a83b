#include "app/UAbout.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "app/ProgramIcon.h"

namespace kolmaro {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint); // a dialog frame: title and close button
    setWindowIcon(kolmaro::ProgramIcon());
    // A dialog border that cannot be resized, with only the close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(298, 213);
    setModal(false);

    auto* panel = new QFrame(this);
    panel->setGeometry(8, 8, 281, 161);
    // A lowered outer bevel around a raised inner one: the etched edge of a dialog panel.
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    Panel1 = panel;

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setGeometry(8, 8, 65, 57);
    ProgramIcon->setPixmap(QPixmap::fromImage(ProgramImage(24)));
    ProgramIcon->setScaledContents(true);

    const auto label = [this](const QString& text, int left, int top) {
        auto* l = new QLabel(text, Panel1);
        l->move(left, top);
        l->adjustSize();
        return l;
    };
    ProductName = label(QStringLiteral("Kolmaro"), 88, 16);
    Version = label(QStringLiteral("Version: %1").arg(QLatin1String(kProgramVersion)), 88, 40);
    Copyright = label(QStringLiteral("Copyright \u00A9 2026 the Kolmaro developers"), 8, 80);
    // What the package says of the program; it names no address to show. The description takes
    // two lines, so each text goes just below the one before.
    Comments = label(QStringLiteral("Account reports of Windows domains and servers, for "
                                    "administrators who work from Linux."),
                     8, Copyright->geometry().bottom() + 6);
    Comments->setWordWrap(true);
    Comments->setFixedSize(265, Comments->heightForWidth(265));
    Label1 = label(QStringLiteral("License: proprietary"), 8, Comments->geometry().bottom() + 3);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

void TAboutBox::OKButtonClick() {
    close();
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

} // namespace kolmaro
