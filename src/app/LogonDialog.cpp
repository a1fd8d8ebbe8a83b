#include "app/LogonDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "directory/UserReport.h"
#include "samba/LogonDirectory.h"
#include "table/view/DialogTitle.h"

namespace kolmaro {

LogonDialog::LogonDialog(const std::string& server, const std::string& reason, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(kApplicationTitle));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint); // a dialog frame: title and close button
    auto* layout = new QVBoxLayout(this);
    const QString target =
        server.empty() ? QStringLiteral("the network") : QString::fromStdString(server);
    layout->addWidget(new QLabel(QStringLiteral("Log on to %1").arg(target), this));
    Reason = new QLabel(QString::fromStdString(reason), this);
    Reason->setWordWrap(true);
    Reason->setVisible(!reason.empty());
    layout->addWidget(Reason);

    auto* form = new QFormLayout;
    UserName = new QLineEdit(this);
    UserName->setPlaceholderText(QStringLiteral("DOMAIN\\user or user@realm"));
    // Wide enough for the hint.
    UserName->setMinimumWidth(
        UserName->fontMetrics().horizontalAdvance(UserName->placeholderText()) +
        4 * UserName->fontMetrics().averageCharWidth());
    Password = new QLineEdit(this);
    Password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&User name:"), UserName);
    form->addRow(QStringLiteral("&Password:"), Password);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(false);
    connect(UserName, &QLineEdit::textChanged, ok,
            [ok](const QString& t) { ok->setEnabled(!t.trimmed().isEmpty()); });
    MakeRoomForTitle(*this);
}

SambaCredentials LogonDialog::TakeCredentials() {
    std::string domain;
    std::string user;
    SplitLogonName(UserName->text().trimmed().toStdString(), domain, user);
    QByteArray password = Password->text().toUtf8();
    Password->clear();
    SambaCredentials credentials = SambaCredentials::Password(
        std::move(domain), std::move(user), std::string(password.constData(), password.size()));
    WipeMemory(password.data(), static_cast<std::size_t>(password.size()));
    return credentials;
}

std::optional<SambaCredentials> LogonDialog::Ask(const std::string& server,
                                                 const std::string& reason, QWidget* parent) {
    LogonDialog dialog(server, reason, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.TakeCredentials();
}

} // namespace kolmaro
