// How the print settings are read from a hand-edited settings file and written back.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "print/PrintSettingsFile.h"
#include "support/AsOrdinaryUser.h"
#include "support/FileText.h"

using namespace kolmaro;

namespace kolmaro {
// Failures show settings in the form the file keeps them.
void PrintTo(const TPrintsettings& s, std::ostream* os) {
    ProfileFile file;
    StorePrintOptions(s, file, "S");
    *os << "\n" << file.Text() << "JobName=" << s.JobName << " PrintGraphics=" << s.PrintGraphics;
}
} // namespace kolmaro

namespace {

struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> value;
};

TEST(ReadProfileInteger, DecimalAndHexadecimal) {
    const IntegerCase cases[] = {
        {"20", 20},
        {"-5", -5},
        {"+7", 7},
        {" 12\t", 12},
        {"007", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0x0", 0},
        {"0x", std::nullopt}, // two characters: not hexadecimal, and not decimal either
        {"0x80000008", -2147483640},
        {"0xFFFFFFFF", -1},
        {"0x100000000", std::nullopt},
        {"0x00000000FF", 255},
        {"0x1G", std::nullopt},
        {"-0x10", std::nullopt},
        {"$10", std::nullopt},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"1e3", std::nullopt},
        {"ten", std::nullopt},
    };
    for (const IntegerCase& c : cases)
        EXPECT_EQ(ReadProfileInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(SplitTextLines, AtCrLfCrOrLf) {
    using Lines = std::vector<std::string>;
    const std::pair<const char*, Lines> cases[] = {
        {"", {}},
        {"One", {"One"}},
        {"One\r\n", {"One"}},
        {"One\r\nTwo\r\n", {"One", "Two"}},
        {"One\nTwo\rThree", {"One", "Two", "Three"}},
        {"One\n\rTwo", {"One", "", "Two"}},
        {"\r\n", {""}},
        {"a\r\n\r\nb\r\n\r\n", {"a", "", "b", ""}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(SplitTextLines(text), lines) << text;
}

// One reading case: the lines of the [PrintSettings] section, the settings before reading, and
// how the result differs from the read defaults.
struct RestoreCase {
    const char* name;
    const char* section;
    std::function<void(TPrintsettings&)> before;
    std::function<void(TPrintsettings&)> expect;
};

void Nothing(TPrintsettings&) {}

class RestoreFromText : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreFromText, GivesTheSettings) {
    const RestoreCase& c = GetParam();
    TPrintsettings s = TPrintsettings::FormResource();
    c.before(s);
    TPrintsettings expected = TPrintsettings::ReadDefaults();
    c.before(expected);
    // What reading assigns in full is the read default whatever was there before.
    TPrintsettings defaults = TPrintsettings::ReadDefaults();
    expected.TitleLines = defaults.TitleLines;
    c.expect(expected);
    const std::string text =
        std::string("[Other]\nLeftSize=1\nFontStyle=15\n[PrintSettings]\n") + c.section;
    RestorePrintOptions(s, ProfileFile::Parse(text), kPrintSettingsSection);
    EXPECT_EQ(s, expected);
}

const RestoreCase kRestoreCases[] = {
    {"EmptySectionGivesTheReadDefaults", "", Nothing, Nothing},
    {"EveryKeyRead",
     "ColumnSpacing=1\nRowSpacing=2\nTitleSpacing=3\nFixedHeight=4\nFixedWidth=5\nCentered=N\n"
     "NoAutoSize=Y\nUseFixedHeight=Y\nUseFixedWidth=Y\nRepeatFixedRows=Y\nRepeatFixedCols=Y\n"
     "Borders=5\nBorderStyle=2\nDate=1\nPageNr=6\nTitle=3\nTime=4\nDateFormat=yyyy-mm-dd\n"
     "TitleText=Weekly, all; domains\nFooterSize=11\nHeaderSize=12\nLeftSize=13\nRightSize=14\n"
     "FitToPage=2\nFontName=Courier New\nFontSize=9\nFontStyle=1\nFontColor=255\n"
     "HeaderFontName=Times New Roman\nHeaderFontSize=14\nHeaderFontStyle=2\n"
     "HeaderFontColor=-2147483640\nFooterFontName=MS Sans Serif\nFooterFontSize=8\n"
     "FooterFontStyle=12\nFooterFontColor=65280\nPageNumSep=\" of \"\nPageSuffix=)\n"
     "PagePrefix=page (\nOrientation=1\nTitleLines=\"Line one\\r\\nLine two\\r\\n\"\n",
     Nothing,
     [](TPrintsettings& s) {
         s.ColumnSpacing = 1;
         s.RowSpacing = 2;
         s.TitleSpacing = 3;
         s.FixedHeight = 4;
         s.FixedWidth = 5;
         s.Centered = false;
         s.NoAutoSize = s.UseFixedHeight = s.UseFixedWidth = true;
         s.RepeatFixedRows = s.RepeatFixedCols = true;
         s.Borders = pbAround;
         s.BorderStyle = psDot;
         s.Date = ppTopLeft;
         s.PageNr = ppBottomCenter;
         s.Title = ppTopCenter;
         s.Time = ppBottomLeft;
         s.DateFormat = "yyyy-mm-dd";
         s.TitleText = "Weekly, all; domains";
         s.FooterSize = 11;
         s.HeaderSize = 12;
         s.LeftSize = 13;
         s.RightSize = 14;
         s.FitToPage = fpShrink;
         s.Font = {"Courier New", 9, fsBold, 255};
         s.HeaderFont = {"Times New Roman", 14, fsItalic, clWindowText};
         s.FooterFont = {"MS Sans Serif", 8, fsUnderline | fsStrikeOut, 65280};
         s.PageNumSep = " of ";
         s.PageSuffix = ")";
         s.PagePrefix = "page (";
         s.Orientation = poLandscape;
         s.TitleLines = {"Line one", "Line two"};
     }},
    {"KeysAndSectionWithoutRegardToCase", "leftsize=50\nCENTERED=N\n", Nothing,
     [](TPrintsettings& s) {
         s.LeftSize = 50;
         s.Centered = false;
     }},
    {"OnlyYIsTrue", "Centered=y\nNoAutoSize=Yes\nUseFixedWidth=1\nUseFixedHeight= Y \n", Nothing,
     [](TPrintsettings& s) {
         s.Centered = false;
         s.UseFixedHeight = true;
     }},
    {"HexadecimalLongerThanTwo", "LeftSize=0x50\nRightSize=0X1a\nFixedWidth=0x\n", Nothing,
     [](TPrintsettings& s) {
         s.LeftSize = 80;
         s.RightSize = 26;
     }},
    {"NotANumberIsTheDefault", "ColumnSpacing=wide\nFooterSize=\nBorders=x\n",
     [](TPrintsettings& s) { s.Borders = pbAround; },
     [](TPrintsettings& s) {
         s.Borders = pbNoborder; // the default 0 is within the accepted range
     }},
    {"LayoutBreakingSizesAreTheDefault",
     "LeftSize=-5\nRightSize=10001\nHeaderSize=4294967296\nRowSpacing=-1\nFixedHeight=99999\n"
     "FontSize=0\nHeaderFontSize=-8\nFooterFontSize=100000\n",
     Nothing, Nothing},
    {"LargestSizesAccepted", "LeftSize=10000\nFontSize=1000\nFooterFontSize=1\n", Nothing,
     [](TPrintsettings& s) {
         s.LeftSize = 10000;
         s.Font.Size = 1000;
         s.FooterFont.Size = 1;
     }},
    {"PositionsOutsideOneToSixAreNone", "Date=3\nTime=7\nPageNr=-1\nTitle=0\n",
     [](TPrintsettings& s) {
         s.Time = ppTopLeft;
         s.PageNr = ppBottomCenter;
         s.Title = ppTopRight;
     },
     [](TPrintsettings& s) {
         s.Date = ppTopCenter;
         s.Time = s.PageNr = s.Title = ppNone;
     }},
    {"EnumerationsOutOfRangeLeaveTheSetting",
     "Borders=9\nBorderStyle=7\nFitToPage=5\nOrientation=7\n",
     [](TPrintsettings& s) {
         s.Borders = pbAroundVertical;
         s.BorderStyle = psDashDot;
         s.FitToPage = fpGrow;
         s.Orientation = poLandscape;
     },
     Nothing},
    {"EnumerationsAtTheirLimits", "Borders=8\nBorderStyle=6\nFitToPage=4\nOrientation=0\n",
     [](TPrintsettings& s) { s.Orientation = poLandscape; },
     [](TPrintsettings& s) {
         s.Borders = pbCustom;
         s.BorderStyle = psInsideFrame;
         s.FitToPage = fpCustom;
         s.Orientation = poPortrait;
     }},
    {"StyleBitsOnlyAdd", "FontStyle=3\nHeaderFontStyle=16\nFooterFontStyle=4\n",
     [](TPrintsettings& s) {
         s.Font.Style = fsStrikeOut;
         s.FooterFont.Style = fsBold;
     },
     [](TPrintsettings& s) {
         s.Font.Style = fsBold | fsItalic | fsStrikeOut;
         s.FooterFont.Style = fsBold | fsUnderline;
     }},
    {"ColoursAreSigned32Bit",
     "FontColor=0x80000008\nHeaderFontColor=-2147483640\nFooterFontColor=4294967295\n", Nothing,
     [](TPrintsettings& s) {
         s.Font.Color = clWindowText;
         s.HeaderFont.Color = clWindowText;
     }},
    {"TitleLinesSplitAtEveryLineEnd", "TitleLines=\"One\\nTwo\\rThree\\r\\n\"\n", Nothing,
     [](TPrintsettings& s) {
         s.TitleLines = {"One", "Two", "Three"};
     }},
    {"TitleLinesOnOneRawLine", "TitleLines=Weekly report\n", Nothing,
     [](TPrintsettings& s) { s.TitleLines = {"Weekly report"}; }},
    {"TitleLinesReplaced", "", [](TPrintsettings& s) { s.TitleLines = {"old"}; }, Nothing},
    {"StringsAsWritten",
     "PagePrefix=\"Page \"\nDateFormat = dd/mm \nFontName=\nTitleText=\"Weekly\"\n"
     "PageSuffix= \"\n",
     Nothing,
     [](TPrintsettings& s) {
         s.PagePrefix = "Page ";
         s.DateFormat = "dd/mm";
         s.Font.Name = "";
         s.TitleText = "Weekly";
         s.PageSuffix = "\"";
     }},
    {"BlanksAroundNumbersAndFlags", "LeftSize = 50 \nCentered = N\nNoAutoSize =\tY\n", Nothing,
     [](TPrintsettings& s) {
         s.LeftSize = 50;
         s.Centered = false;
         s.NoAutoSize = true;
     }},
    {"JobNameAndGraphicsNotRead", "JobName=x\nPrintGraphics=Y\n",
     [](TPrintsettings& s) {
         s.JobName = "Report";
         s.PrintGraphics = true;
     },
     Nothing},
};

INSTANTIATE_TEST_SUITE_P(Cases, RestoreFromText, ::testing::ValuesIn(kRestoreCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(RestorePrintOptions, FirstRunGivesTheReadDefaults) {
    const TPrintsettings d = TPrintsettings::ReadDefaults();
    // What the first run prints with, spelt out.
    EXPECT_EQ(d.Font, (PrintFont{"Arial", 10, 0, clBlack}));
    EXPECT_EQ(d.HeaderFont, d.Font);
    EXPECT_EQ(d.FooterFont, d.Font);
    for (int size : {d.LeftSize, d.RightSize, d.HeaderSize, d.FooterSize})
        EXPECT_EQ(size, 100);
    for (int spacing : {d.ColumnSpacing, d.RowSpacing, d.TitleSpacing})
        EXPECT_EQ(spacing, 20);
    EXPECT_TRUE(d.Centered);
    EXPECT_EQ(d.Date, ppNone);
    EXPECT_EQ(d.Time, ppNone);
    EXPECT_EQ(d.PageNr, ppNone);
    EXPECT_EQ(d.Title, ppNone);
    EXPECT_EQ(d.Borders, pbNoborder);
    EXPECT_EQ(d.PageNumSep, "");
    EXPECT_EQ(d.PagePrefix, "");

    QTemporaryDir dir;
    for (TPrintsettings start : {TPrintsettings{}, TPrintsettings::FormResource()}) {
        RestorePrintOptions(start, (dir.path() + "/missing/Kolmaro.ini").toStdString(),
                            kPrintSettingsSection);
        EXPECT_EQ(start, d);
    }
}

struct FileCase {
    const char* name;
    // Puts what the case needs at the path of the settings file, whose folder exists.
    std::function<void(const QString& path)> make;
    const char* problem; // null: the file is read, or missing, without a word
};

void WriteSettings(const QString& path, QFileDevice::Permissions permissions) {
    test::WriteFileText(path, "[PrintSettings]\r\nLeftSize=55\r\n");
    QFile::setPermissions(path, permissions);
}

constexpr QFileDevice::Permissions kReadable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup;

const FileCase kFileCases[] = {
    {"Missing", [](const QString&) {}, nullptr},
    {"Readable", [](const QString& path) { WriteSettings(path, kReadable); }, nullptr},
    {"Latin1TextIsText",
     [](const QString& path) {
         test::WriteFileText(path, "[PrintSettings]\r\nTitleText=M\xFCller\tS\xE1nchez\f\r\n"
                                   "LeftSize=55\r\n\x1A");
     },
     nullptr},
    {"Folder", [](const QString& path) { QDir().mkpath(path); }, "it is a folder"},
    {"NoPermission", [](const QString& path) { WriteSettings(path, {}); },
     "no permission to read it"},
    {"BinaryJunk",
     [](const QString& path) {
         // A key that reads well among the junk is not taken either.
         using namespace std::string_literals;
         test::WriteFileText(path, "\x7F"
                                   "ELF\x02\x01\x01\0\0\0\x03\0>\0\x01\0\0\0"
                                   "\n[PrintSettings]\nLeftSize=55\n\xFF\xFE"s);
     },
     "it is not a text file"},
};

class SettingsFileOnDisk : public ::testing::TestWithParam<FileCase> {};

// Read as an ordinary user, whom the folders let in: root reads any file.
TEST_P(SettingsFileOnDisk, AFileThatCannotBeReadIsToldAndGivesTheDefaults) {
    const FileCase& c = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Kolmaro";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& f : {dir.path(), folder})
        QFile::setPermissions(f, kReadable | QFile::ExeOwner | QFile::ExeOther | QFile::ExeGroup);
    const QString path = folder + "/Kolmaro.ini";
    c.make(path);

    TPrintsettings read = TPrintsettings::FormResource();
    std::string problem;
    {
        const test::AsOrdinaryUser user;
        problem = RestorePrintOptions(read, path.toStdString(), kPrintSettingsSection);
    }
    QFile::setPermissions(path, kReadable);
    if (c.problem) {
        EXPECT_EQ(problem, "Cannot read the settings file " + path.toStdString() + ": " +
                               c.problem + "; the print settings are the defaults");
        EXPECT_EQ(read, TPrintsettings::ReadDefaults());
    } else {
        EXPECT_EQ(problem, "");
        EXPECT_EQ(read.LeftSize, QFileInfo::exists(path) ? 55 : 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileOnDisk, ::testing::ValuesIn(kFileCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(PrintSettingsValues, CreatedAndDesigned) {
    const TPrintsettings created;
    EXPECT_EQ(created.DateFormat, "dd/mm/yyyy");
    EXPECT_EQ(created.PageNumSep, "/");
    EXPECT_EQ(created.PagePrefix, "");
    EXPECT_EQ(created.Font, (PrintFont{"MS Sans Serif", 8, 0, clWindowText}));
    EXPECT_FALSE(created.Centered);
    TPrintsettings designed = TPrintsettings::FormResource();
    EXPECT_EQ(designed.PagePrefix, "page");
    designed.PagePrefix.clear();
    EXPECT_EQ(designed, created);
}

// Every stored property away from its defaults, with texts that a naive INI writer would break.
TPrintsettings Unusual() {
    TPrintsettings s;
    s.FooterSize = 1;
    s.HeaderSize = 2;
    s.Time = ppBottomRight;
    s.Date = ppTopCenter;
    s.DateFormat = "yyyy-mm-dd hh:nn";
    s.PageNr = ppBottomLeft;
    s.Title = ppTopRight;
    s.TitleText = "Users; all, \"quoted\" = yes";
    s.TitleLines = {"Weekly report", "", "  indented", "C:\\temp\\new \\r", "\"in quotes\""};
    s.Font = {"Courier New", 9, fsBold | fsItalic | fsUnderline | fsStrikeOut, -1};
    s.HeaderFont = {"Times New Roman", 14, fsItalic, clWindowText};
    s.FooterFont = {"MS Sans Serif", 7, fsStrikeOut, 0x00FF8040};
    s.Borders = pbAroundHorizontal;
    s.BorderStyle = psDashDotDot;
    s.Centered = false;
    s.RepeatFixedRows = true;
    s.RepeatFixedCols = true;
    s.LeftSize = 3;
    s.RightSize = 4;
    s.ColumnSpacing = 5;
    s.RowSpacing = 6;
    s.TitleSpacing = 7;
    s.Orientation = poLandscape;
    s.PagePrefix = "Page ";
    s.PageSuffix = " of all";
    s.FixedWidth = 8;
    s.FixedHeight = 9;
    s.UseFixedHeight = true;
    s.UseFixedWidth = true;
    s.FitToPage = fpGrow;
    s.PageNumSep = " / ";
    s.NoAutoSize = true;
    return s;
}

TEST(StorePrintOptions, WritesEveryKeyInOrder) {
    ProfileFile file = ProfileFile::Parse("[Other]\nKeep=this, too\n");
    StorePrintOptions(Unusual(), file, kPrintSettingsSection);
    EXPECT_EQ(file.Text(), "[Other]\r\n"
                           "Keep=this, too\r\n"
                           "[PrintSettings]\r\n"
                           "ColumnSpacing=5\r\n"
                           "RowSpacing=6\r\n"
                           "TitleSpacing=7\r\n"
                           "FixedHeight=9\r\n"
                           "FixedWidth=8\r\n"
                           "Centered=N\r\n"
                           "NoAutoSize=Y\r\n"
                           "UseFixedHeight=Y\r\n"
                           "UseFixedWidth=Y\r\n"
                           "RepeatFixedRows=Y\r\n"
                           "RepeatFixedCols=Y\r\n"
                           "Borders=7\r\n"
                           "BorderStyle=4\r\n"
                           "Date=3\r\n"
                           "PageNr=4\r\n"
                           "Title=2\r\n"
                           "Time=5\r\n"
                           "DateFormat=yyyy-mm-dd hh:nn\r\n"
                           "TitleText=Users; all, \"quoted\" = yes\r\n"
                           "FooterSize=1\r\n"
                           "HeaderSize=2\r\n"
                           "LeftSize=3\r\n"
                           "RightSize=4\r\n"
                           "FitToPage=1\r\n"
                           "FontName=Courier New\r\n"
                           "FontSize=9\r\n"
                           "FontStyle=15\r\n"
                           "FontColor=-1\r\n"
                           "HeaderFontName=Times New Roman\r\n"
                           "HeaderFontSize=14\r\n"
                           "HeaderFontStyle=2\r\n"
                           "HeaderFontColor=-2147483640\r\n"
                           "FooterFontName=MS Sans Serif\r\n"
                           "FooterFontSize=7\r\n"
                           "FooterFontStyle=8\r\n"
                           "FooterFontColor=16744512\r\n"
                           "PageNumSep=\" / \"\r\n"
                           "PageSuffix=\" of all\"\r\n"
                           "PagePrefix=\"Page \"\r\n"
                           "Orientation=1\r\n"
                           "TitleLines=\"Weekly report\\r\\n\\r\\n  indented\\r\\n"
                           "C:\\\\temp\\\\new \\\\r\\r\\n\\\"in quotes\\\"\\r\\n\"\r\n");
}

TEST(StorePrintOptions, EmptyTitleListIsAnEmptyValue) {
    ProfileFile file;
    StorePrintOptions(TPrintsettings::ReadDefaults(), file, kPrintSettingsSection);
    const std::string text = file.Text();
    EXPECT_NE(text.find("\r\nTitleLines=\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nPagePrefix=\r\n"), std::string::npos);
    EXPECT_EQ(text.find("JobName"), std::string::npos);
    EXPECT_EQ(text.find("PrintGraphics"), std::string::npos);
}

TEST(StorePrintOptions, StoreThenRestoreGivesBackEveryProperty) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/Kolmaro/Kolmaro.ini").toStdString();
    for (const TPrintsettings& stored :
         {Unusual(), TPrintsettings::ReadDefaults(), TPrintsettings{}}) {
        StorePrintOptions(stored, path, kPrintSettingsSection);
        // Style bits only add, so the settings read into start plain.
        TPrintsettings read = TPrintsettings::ReadDefaults();
        read.JobName = "job";
        read.PrintGraphics = true;
        RestorePrintOptions(read, path, kPrintSettingsSection);
        TPrintsettings expected = stored;
        expected.JobName = "job";
        expected.PrintGraphics = true;
        EXPECT_EQ(read, expected);
    }
}

TEST(StorePrintOptions, RewritesInPlaceAndKeepsUnknownKeys) {
    ProfileFile file = ProfileFile::Parse("[printsettings]\n"
                                          "; edited by hand\n"
                                          "leftsize=50\n"
                                          "Extra=kept\n");
    StorePrintOptions(TPrintsettings::ReadDefaults(), file, kPrintSettingsSection);
    const std::string text = file.Text();
    const std::string head = "[printsettings]\r\n"
                             "; edited by hand\r\n"
                             "LeftSize=100\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\r\nExtra=kept\r\nColumnSpacing=20\r\n"), std::string::npos);
    EXPECT_EQ(text.find("[PrintSettings]"), std::string::npos);
}

} // namespace
