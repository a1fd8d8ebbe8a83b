// The About box tells what the package says of the program: its name, version, purpose and
// licence, and no address that leads nowhere.
#include <QLabel>

#include <gtest/gtest.h>

#include <string>

#include "app/UAbout.h"
#include "base/ProgramVersion.h"

using namespace kolmaro;

namespace {

TEST(AboutBox, NamesTheProgramItsVersionWhatItDoesAndItsLicence) {
    TAboutBox box;
    EXPECT_EQ(box.ProductName->text().toStdString(), "Kolmaro");
    EXPECT_EQ(box.Version->text().toStdString(), std::string("Version: ") + kProgramVersion);
    EXPECT_EQ(box.Comments->text().toStdString(),
              "Account reports of Windows domains and servers, for administrators who work from "
              "Linux.");
    EXPECT_EQ(box.Label1->text().toStdString(), "License: proprietary");
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_FALSE(label->text().contains(QStringLiteral("://")));
        EXPECT_FALSE(label->text().contains(QStringLiteral(".invalid")));
    }
}

// The description takes two lines; the licence goes below it, all of it inside the panel.
TEST(AboutBox, TheTextsFitThePanelWithoutCoveringEachOther) {
    TAboutBox box;
    const QList<QLabel*> texts = {box.ProductName, box.Version, box.Copyright, box.Comments,
                                  box.Label1};
    for (const QLabel* label : texts) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_TRUE(box.Panel1->rect().contains(label->geometry()));
        // The label is as tall as its text needs at its width.
        const int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed);
        for (const QLabel* other : texts) {
            if (other == label)
                continue;
            EXPECT_FALSE(label->geometry().intersects(other->geometry()))
                << "covers " << other->text().toStdString();
        }
    }
}

} // namespace
