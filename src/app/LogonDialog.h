#pragma once
#include <QDialog>

#include <optional>
#include <string>

#include "samba/SambaCredentials.h"

class QLabel;
class QLineEdit;

namespace kolmaro {

// Asks for the user name (DOMAIN\user or user@realm) and password to log on to a server. The
// password goes straight into the logon and is cleared from the dialog.
class LogonDialog : public QDialog {
    Q_OBJECT
public:
    LogonDialog(const std::string& server, const std::string& reason, QWidget* parent = nullptr);

    QLineEdit* UserName = nullptr;
    QLineEdit* Password = nullptr;
    QLabel* Reason = nullptr;

    // Shows the dialog; nothing when the user cancels.
    static std::optional<SambaCredentials> Ask(const std::string& server, const std::string& reason,
                                               QWidget* parent = nullptr);

    // The logon typed so far; clears the password field.
    SambaCredentials TakeCredentials();
};

} // namespace kolmaro
