#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "netapi/NamedControllerDirectory.h"
#include "sample/SampleDirectory.h"
#include "settings/NamedControllers.h"
#include "support/FileText.h"

using namespace kolmaro;

namespace {

const QString kSettingsFile = QStringLiteral("Kolmaro.ini");

TEST(NamedControllersTest, TheSettingsFileNamesOneControllerPerDomain) {
    const struct {
        const char* file;
        const char* domain;
        const char* host;
    } cases[] = {
        {"[Controllers]\nSAMDOM = dc1.samdom.test\n", "SAMDOM", "dc1.samdom.test"},
        {"[controllers]\r\nsamdom=10.0.0.5\r\n", "SAMDOM", "10.0.0.5"},
        {"[ Controllers ]\n  Samdom   =   \\\\DC1  \n", "samdom", "DC1"},
        {"[Controllers]\nlab.example = dc.lab.example\n", "LAB.EXAMPLE", "dc.lab.example"},
        // A repeated name counts once, first as written, as every value of the file does.
        {"[Controllers]\nA = first\nA = second\n", "A", "first"},
        // Other sections, comments and lines without "=" name nothing.
        {"[PrintSettings]\nSAMDOM = nothere\n[Controllers]\nOTHER = x\n", "SAMDOM", ""},
        {"[Controllers]\n; SAMDOM = commented\n# SAMDOM = commented\nSAMDOM\n", "SAMDOM", ""},
        {"SAMDOM = before any section\n", "SAMDOM", ""},
        {"[Controllers]\nSAMDOM =\n", "SAMDOM", ""},
        {"", "SAMDOM", ""},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const NamedControllers named =
            NamedControllers::FromSettingsFile(test::WriteFileIn(dir, kSettingsFile, c.file));
        EXPECT_EQ(named.HostOf(c.domain), c.host) << c.file;
    }
    EXPECT_TRUE(
        NamedControllers::FromSettingsFile(dir.filePath("missing.ini").toStdString()).Empty());
}

TEST(NamedControllersTest, ANamedControllerReplacesTheLookupForItsDomainOnly) {
    QTemporaryDir dir;
    const std::string file =
        test::WriteFileIn(dir, kSettingsFile, "[Controllers]\nLAB = dc.lab.example\nCMD = file\n");
    auto inner = std::make_unique<SampleDirectory>(SampleDirectory::BuiltIn());
    SampleDirectory& sample = *inner;
    NamedControllers commandLine;
    commandLine.Set("cmd", "given.example");
    NamedControllerDirectory directory(std::move(inner), std::move(commandLine), file);

    const struct {
        const char* domain;
        NetStatus status;
        const char* dc;
        std::size_t lookups; // of the network's own, so far
    } cases[] = {
        {"LAB", 0, "\\\\dc.lab.example", 0}, {"lab", 0, "\\\\dc.lab.example", 0},
        {"CMD", 0, "\\\\given.example", 0}, // the command line wins over the file
        {"CORP", 0, "\\\\DC1", 1},           {"NOWHERE", net_status::DCNotFound, "", 2},
    };
    for (const auto& c : cases) {
        std::string dc = "old";
        EXPECT_EQ(directory.GetDCName("", c.domain, dc), c.status) << c.domain;
        EXPECT_EQ(dc, c.dc) << c.domain;
        EXPECT_EQ(sample.CallCount(NetCall::GetDCName), c.lookups) << c.domain;
    }
    // An edit of the file counts from the next lookup.
    test::WriteFileIn(dir, kSettingsFile, "[Controllers]\nNOWHERE = DC1\n");
    std::string dc;
    EXPECT_EQ(directory.GetDCName("", "NOWHERE", dc), 0);
    EXPECT_EQ(dc, "\\\\DC1");
    // Every other call goes to the directory behind it.
    std::vector<std::string> groups;
    EXPECT_EQ(directory.GroupEnum(dc, 0, groups), 0);
    EXPECT_FALSE(groups.empty());
    EXPECT_EQ(sample.CallCount(NetCall::GroupEnum), 1u);
}

} // namespace
