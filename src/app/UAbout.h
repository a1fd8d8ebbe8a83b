#pragma once
#include <QDialog>

#include "base/ProgramVersion.h"

class QLabel;
class QPushButton;

namespace kolmaro {

// The About box: names the program, its version, what it does and the package's licence. Created
// hidden at start, shown without being modal, hidden again by OK.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QWidget* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Comments = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* OKButton = nullptr;

    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace kolmaro
