// The profile file as people write it by hand, and as the program writes it back.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/resource.h>

#include "base/AsciiCase.h"
#include "settings/ProfileFile.h"
#include "support/ConfigHome.h"
#include "support/FileText.h"

using namespace kolmaro;

namespace {

struct ReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    std::optional<std::string> value;
};

class ProfileFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileFileRead, FindsTheRawValue) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(ProfileFile::Parse(c.text).Value(c.section, c.key), c.value);
}

const ReadCase kReadCases[] = {
    {"CommaAndSemicolonAreText", "[S]\nTitleText=Report, weekly; all\n", "S", "TitleText",
     "Report, weekly; all"},
    {"KeyCaseIgnored", "[S]\nleftsize=50\n", "S", "LeftSize", "50"},
    {"SectionCaseIgnored", "[printsettings]\nA=1\n", "PrintSettings", "a", "1"},
    {"BlanksAroundKeyAndHeading", "  [ S ]  \n  A  =1\n", "S", "A", "1"},
    {"BlanksAroundValueDropped", "[S]\nA = \tpage one \n", "S", "A", "page one"},
    {"BlanksKeptInQuotes", "[S]\nA= \" page \" \n", "S", "A", " page "},
    {"EqualsInValue", "[S]\nA=x=y\n", "S", "A", "x=y"},
    {"EmptyValue", "[S]\nA=\n", "S", "A", ""},
    {"FirstOfRepeatedKey", "[S]\nA=1\nA=2\n", "S", "A", "1"},
    {"OtherSectionNotRead", "[T]\nA=1\n[S]\nB=2\n", "S", "A", std::nullopt},
    {"BeforeAnySection", "A=1\n[S]\n", "S", "A", std::nullopt},
    {"CommentIsNoKey", "[S]\n;A=1\n", "S", "A", std::nullopt},
    {"CrLfAndCrLineEnds", "[S]\r\nA=1\rB=2\r\n", "S", "B", "2"},
    {"ByteOrderMarkDropped", "\xEF\xBB\xBF[S]\nA=1", "S", "A", "1"},
    {"QuotesRemoved", "[S]\nA=\"Weekly\"\n", "S", "A", "Weekly"},
    {"EscapedLineBreaks", "[S]\nA=\"One\\r\\nTwo\\r\\n\"\n", "S", "A", "One\r\nTwo\r\n"},
    {"UnknownEscapeKept", "[S]\nA=\"C:\\temp\\x\"\n", "S", "A", "C:\\temp\\x"},
    {"OneQuoteIsText", "[S]\nA=\"open\n", "S", "A", "\"open"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileFileRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(ProfileFileEncode, EveryValueComesBackWhole) {
    for (const std::string value :
         {"", "plain", " spaced ", "a;b,c=d", "One\r\nTwo\r\n", "lone\rcr", "lone\nlf",
          "\"quoted\"", "\"", "back\\slash \\r not a break", "\"\\\"mixed\r\n\\\"\""}) {
        ProfileFile file;
        file.SetValue("S", "K", value);
        const std::string text = file.Text();
        ASSERT_EQ(text.substr(0, 5), "[S]\r\n");
        const std::string line = text.substr(5);
        EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2) << text; // stays on one line
        EXPECT_EQ(ProfileFile::Parse(text).Value("S", "K"), value) << text;
    }
}

// Values made of the characters that matter to the file's form, in every order: each stays on
// its line, leaves its neighbours alone and comes back whole.
TEST(ProfileFileEncode, MixedValuesComeBackWhole) {
    const std::string alphabet = "\"\\rn\r\n =;[]a";
    std::mt19937 random(12);
    for (int round = 0; round < 2000; ++round) {
        std::string value;
        for (int n = static_cast<int>(random() % 9); n > 0; --n)
            value += alphabet[random() % alphabet.size()];
        ProfileFile file = ProfileFile::Parse("[S]\nBefore=1\nK=old\nAfter=2\n");
        file.SetValue("S", "K", value);
        const ProfileFile read = ProfileFile::Parse(file.Text());
        ASSERT_EQ(read.Value("S", "K"), value) << file.Text();
        ASSERT_EQ(read.Value("S", "Before"), "1") << file.Text();
        ASSERT_EQ(read.Value("S", "After"), "2") << file.Text();
    }
}

TEST(ProfileFileWrite, KeepsWhatItDoesNotChange) {
    ProfileFile file = ProfileFile::Parse("; my settings\n"
                                          "[Other]\n"
                                          "LeftSize=7\n"
                                          "\n"
                                          "[printsettings]\n"
                                          "Unknown=kept, as is\n"
                                          "leftsize=50\n"
                                          "; note\n"
                                          "\n"
                                          "[Last]\n"
                                          "X=1\n");
    file.SetValue("PrintSettings", "LeftSize", "80");
    file.SetValue("PrintSettings", "RightSize", "90");
    file.SetValue("New", "A", "1");
    EXPECT_EQ(file.Text(), "; my settings\r\n"
                           "[Other]\r\n"
                           "LeftSize=7\r\n"
                           "\r\n"
                           "[printsettings]\r\n"
                           "Unknown=kept, as is\r\n"
                           "LeftSize=80\r\n"
                           "RightSize=90\r\n"
                           "; note\r\n"
                           "\r\n"
                           "[Last]\r\n"
                           "X=1\r\n"
                           "[New]\r\n"
                           "A=1\r\n");
}

TEST(ProfileFileWrite, NewSectionInEmptyFile) {
    ProfileFile file = ProfileFile::Parse("");
    file.SetValue("S", "A", "1");
    file.SetValue("S", "B", "2");
    EXPECT_EQ(file.Text(), "[S]\r\nA=1\r\nB=2\r\n");
}

// A heading with a long name over many lines, among others: every line still finds its section
// (the memory this costs is measured by bench_profile_file).
TEST(ProfileFileWrite, LongSectionNameOverManyLines) {
    const std::string name(64 * 1024, 'N');
    const int count = 5000;
    std::string text = "; mine\r\n[" + name + "]\r\n";
    for (int i = 0; i < count; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    const std::string other = "[Other]\r\nKey0=other\r\n";
    ProfileFile file = ProfileFile::Parse(text + other);

    EXPECT_EQ(file.Value(name, "Key4999"), "4999");
    EXPECT_EQ(file.Value(AsciiLower(name), "key0"), "0");
    EXPECT_EQ(file.Value("Other", "Key0"), "other");
    EXPECT_EQ(file.Value(name.substr(1), "Key0"), std::nullopt);
    const std::vector<std::string> keys = file.Keys(name);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(keys.back(), "Key4999");

    file.SetValue(name, "Key7", "seven");
    file.SetValue(name, "Added", "new");
    file.SetValue("Other", "Key1", "one");
    std::string expected = text + "Added=new\r\n" + other + "Key1=one\r\n";
    expected.replace(expected.find("Key7=7\r\n"), 8, "Key7=seven\r\n");
    EXPECT_EQ(file.Text(), expected);
}

TEST(ProfileFileSave, CreatesTheDirectoryAndLoadsBack) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/Kolmaro/Kolmaro.ini").toStdString();
    ProfileFile file;
    file.SetValue("S", "A", "x, y");
    file.Save(path);
    EXPECT_EQ(test::ReadFileText(QString::fromStdString(path)), "[S]\r\nA=x, y\r\n");
    EXPECT_EQ(ProfileFile::Load(path).Value("S", "A"), "x, y");
    EXPECT_EQ(ProfileFile::Load(path + ".missing").Text(), "");
}

TEST(ProfileFileSave, PathUnderARegularFileFails) {
    QTemporaryDir dir;
    test::WriteFileText(dir.path() + "/plain", "not a directory");
    const std::string path = (dir.path() + "/plain/Kolmaro.ini").toStdString();
    ProfileFile file;
    file.SetValue("S", "A", "1");
    try {
        file.Save(path);
        FAIL() << "written";
    } catch (const EProfileFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
}

// A write that fails part way (here: the file size limit, which holds for root as well) leaves
// the old file as it was and no temporary file beside it.
TEST(ProfileFileSave, FailedWriteLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Kolmaro.ini";
    const std::string old = "[S]\r\nA=old\r\n";
    test::WriteFileText(path, old);
    ProfileFile file = ProfileFile::Load(path.toStdString());
    file.SetValue("S", "A", std::string(4096, 'n'));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1024;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        file.Save(path.toStdString());
    } catch (const EProfileFileError&) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(threw);
    EXPECT_EQ(test::ReadFileText(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Kolmaro.ini"});
}

TEST(ProfileFilePath, BareNameLivesInTheConfigurationDirectory) {
    QTemporaryDir home;
    const test::ConfigHome config(home.path());
    EXPECT_EQ(ProfileFile::PathOf("Kolmaro"), (home.path() + "/Kolmaro/Kolmaro.ini").toStdString());
    EXPECT_EQ(ProfileFile::PathOf("/tmp/x/y.ini"), "/tmp/x/y.ini");
}

} // namespace
