#pragma once
#include "print/PrintSettingsFile.h"
#include "print/TPrintsettings.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kolmaro {

// The Print Settings dialog: the part of the print settings the user changes here (title lines,
// date, time, page numbers, borders, fit to page, auto size, centring, orientation). Created once,
// hidden, when the program starts, which fills it from the settings file; shown without being
// modal; OK applies it and writes the file, Cancel only hides it. Showing it again does not
// refill it, so after Cancel the controls keep what the user left.
class TPrintDlg : public QDialog {
    Q_OBJECT
public:
    // `settings` outlives the dialog; `fileName` is the settings file (bare name or path).
    TPrintDlg(QWidget* parent, TPrintsettings& settings, std::string fileName = kPrintSettingsFile,
              std::string section = kPrintSettingsSection);

    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* Title = nullptr;
    QCheckBox* PrintDate = nullptr;
    QCheckBox* PrintPageNumbers = nullptr;
    QCheckBox* FitToPage = nullptr;
    QCheckBox* AutoSize = nullptr;
    QCheckBox* PrintTime = nullptr;
    QCheckBox* PrintCentered = nullptr;
    QCheckBox* LScape = nullptr;
    QCheckBox* PrintBorders = nullptr;
    QRadioButton* Horiz = nullptr;
    QRadioButton* Vert = nullptr;
    QRadioButton* All = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Runs a button's handler; the program's runner shows whatever it throws in the error box.
    // Without one, a failure is shown in a plain critical message box.
    using CommandRunner = std::function<void(const std::function<void()>& command)>;
    void SetCommandRunner(CommandRunner runner) { runner_ = std::move(runner); }

    // Reads the settings file into the settings and the controls from them; run once, by the
    // constructor.
    void FormCreate();
    // What the user is to be told about that reading: why a settings file that is there could
    // not be read, so the defaults are used; empty when it was read or is missing. The window
    // shows it in its error box.
    const std::string& SettingsFileProblem() const { return settingsFileProblem_; }
    // Applies the controls, then hides the dialog; when the file cannot be written the dialog
    // stays open and the error propagates.
    void OKBtnClick();
    // Hides the dialog; nothing changes.
    void CancelBtnClick();
    // The controls into the settings, then the settings into the file. Title lines typed while
    // the title has no place put it at the top centre; borders ticked with no kind chosen are
    // all lines, unless the settings already draw some.
    void SetPrintOptions();

    TPrintsettings& Settings() { return settings_; }

protected:
    void showEvent(QShowEvent* event) override;

public slots:
    // Escape and the window's close button act as Cancel.
    void reject() override;

private:
    void Run(const std::function<void()>& command);

    TPrintsettings& settings_;
    std::string fileName_;
    std::string section_;
    std::string settingsFileProblem_;
    CommandRunner runner_;
};

} // namespace kolmaro
