#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace kolmaro {

// The Find help dialog: what the match expressions of Find can hold.
class Tfindhlp : public QDialog {
    Q_OBJECT
public:
    explicit Tfindhlp(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QPushButton* Button1;
};

} // namespace kolmaro
