// `kolmaro report` against the real test domain controller, compared with the window's run of the
// same report in the same test. Skips when the servers of scripts/samba-test-servers.sh are not
// running.
#include "samba/SambaTestEnv.h"
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/UKolmaro.h"
#include "netapi/NamedControllerDirectory.h"
#include "samba/SambaCredentials.h"
#include "samba/SambaDirectory.h"
#include "settings/KeyValueStore.h"
#include "settings/NamedControllers.h"
#include "table/ReportTable.h"
#include "table/view/TReportGrid.h"

namespace kolmaro {
namespace {

std::string Env(const std::string& key) {
    return test::SambaEnv(key);
}

TEST(HeadlessSamba, DomainReportWithBothGroupColumnsIsTheWindowsReport) {
    if (Env("DC_HOST").empty())
        GTEST_SKIP() << "the Samba test servers are not running (bash "
                        "scripts/samba-test-servers.sh start)";
    const std::string group = "Engineering";

    std::string error;
    std::optional<SambaCredentials> logon = SambaCredentials::FromAuthFile(Env("DC_AUTH"), error);
    ASSERT_TRUE(logon) << error;
    SambaDirectory backend(std::move(*logon));
    TKolmaroForm form(backend, RegionalSettings::FromSystemLocale(),
                      std::make_shared<MemoryKeyValueStore>());
    form.Domainbox->setEditText(QString::fromStdString(Env("DC_DOMAIN")));
    form.GroupListDropDown();
    EXPECT_EQ(form.Directory().DCName, "\\\\DC1");
    ASSERT_GE(form.GroupList->findText(QString::fromStdString(group)), 0);
    form.GroupList->setEditText(QString::fromStdString(group));
    form.GetGlobalGroups->trigger();
    form.GetLocalGroups->trigger();
    form.RunReport1->trigger();
    const ReportTable& t = form.StringGrid->Table();
    ASSERT_GT(t.RowCount(), 1) << form.Statusbar1->text().toStdString();

    // The program on its own, logged on by the authentication file rather than any ticket.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KRB5CCNAME");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KOLMARO_EXECUTABLE),
            {"report", "--domain", QString::fromStdString(Env("DC_DOMAIN")), "--group",
             QString::fromStdString(group), "--global-groups", "--local-groups",
             "--authentication-file", QString::fromStdString(Env("DC_AUTH"))});
    ASSERT_TRUE(p.waitForFinished(300000));
    const std::string err = p.readAllStandardError().toStdString();
    ASSERT_EQ(p.exitCode(), 0) << err;
    EXPECT_EQ(err, form.Statusbar1->text().toStdString() + "\n");

    const QJsonArray users = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    ASSERT_EQ(users.size(), t.RowCount() - 1);
    bool groupsFilled = false;
    for (int r = 1; r < t.RowCount(); ++r) {
        const QJsonObject user = users[r - 1].toObject();
        ASSERT_EQ(user.size(), kReportColumnCount);
        for (int c = 0; c < kReportColumnCount; ++c) {
            const QString key = QString::fromStdString(t.Cell(c, 0));
            EXPECT_EQ(user[key].toString().toStdString(), t.Cell(c, r))
                << t.Cell(0, r) << " / " << key.toStdString();
        }
        groupsFilled = groupsFilled || !t.Cell(16, r).empty();
    }
    // The comparison covers the group columns only if the window filled them.
    EXPECT_TRUE(groupsFilled);
}

struct ReportRun {
    int status = -1;
    std::string out, err;
};

// The program's report, logged on by the authentication file; `config` is its settings folder.
ReportRun Report(const QStringList& args, const QString& config) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KRB5CCNAME");
    env.insert("XDG_CONFIG_HOME", config);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KOLMARO_EXECUTABLE),
            QStringList{"report", "--authentication-file", QString::fromStdString(Env("DC_AUTH"))} +
                args);
    EXPECT_TRUE(p.waitForFinished(300000));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

// A domain that discovery cannot find is reached through the controller the user names, on the
// command line or in the settings file; the error without one is the platform's, with the way to
// name it.
TEST(HeadlessSamba, ANamedControllerReplacesDiscovery) {
    if (Env("DC_HOST").empty())
        GTEST_SKIP() << "the Samba test servers are not running (bash "
                        "scripts/samba-test-servers.sh start)";
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath("Kolmaro"));
    const QStringList report = {"--domain", "OFFSITE", "--group", "Engineering", "--format", "tsv"};
    // The status line names the controller as it was named; the test controller answers LDAP,
    // so the report is read that way.
    const auto found = [](const std::string& controller) {
        return "Displayed 7 of 7 users (from " + controller + ", read over LDAP).\n";
    };

    const ReportRun lost = Report(report, config.path());
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err, "Error 2453 : Could not find the domain controller for this domain.\n"
                        "Name the controller of OFFSITE with --controller HOST, or for good as the "
                        "line \"OFFSITE = HOST\" in the [Controllers] section of "
                        "~/.config/Kolmaro/Kolmaro.ini.\n");

    // The lookup needs no logon: without any, the run still ends on the lookup's own error.
    QProcess bare;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KRB5CCNAME");
    env.insert("XDG_CONFIG_HOME", config.path());
    bare.setProcessEnvironment(env);
    bare.start(QStringLiteral(KOLMARO_EXECUTABLE), QStringList{"report"} + report);
    ASSERT_TRUE(bare.waitForFinished(300000));
    EXPECT_EQ(bare.exitCode(), 1);
    EXPECT_EQ(bare.readAllStandardError().toStdString(), lost.err);

    const ReportRun named =
        Report(report + QStringList{"--controller", QString::fromStdString(Env("DC_HOST"))},
               config.path());
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err, found(Env("DC_HOST")));
    EXPECT_NE(named.out.find("\r\nalice\t"), std::string::npos) << named.out;

    std::ofstream(config.filePath("Kolmaro/Kolmaro.ini").toStdString())
        << "[PrintSettings]\nTitle=x\n\n[Controllers]\noffsite = " << Env("DC_IP") << "\n";
    const ReportRun configured = Report(report, config.path());
    EXPECT_EQ(configured.status, 0) << configured.err;
    EXPECT_EQ(configured.err, found(Env("DC_IP")));
    EXPECT_EQ(configured.out, named.out);

    // The window reads the same setting when its group list is opened.
    std::string error;
    std::optional<SambaCredentials> logon = SambaCredentials::FromAuthFile(Env("DC_AUTH"), error);
    ASSERT_TRUE(logon) << error;
    NamedControllerDirectory directory(std::make_unique<SambaDirectory>(std::move(*logon)),
                                       NamedControllers(),
                                       config.filePath("Kolmaro/Kolmaro.ini").toStdString());
    TKolmaroForm form(directory, RegionalSettings::FromSystemLocale(),
                      std::make_shared<MemoryKeyValueStore>());
    form.Domainbox->setEditText("OFFSITE");
    form.GroupListDropDown();
    EXPECT_EQ(form.Directory().DCName, "\\\\" + Env("DC_IP"));
    EXPECT_GE(form.GroupList->findText("Engineering"), 0);
}

} // namespace
} // namespace kolmaro
