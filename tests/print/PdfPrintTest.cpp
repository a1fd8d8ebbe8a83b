// The printed report as real PDF files, read back with poppler's tools.
#include "print/PrintSurface.h"
#include "print/PrintTable.h"
#include "print/QtPrintSurface.h"

#include "base/LocalTime.h"
#include "table/MarkupText.h"
#include "table/ReportTable.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace kolmaro;

namespace {

// Runs one of poppler's tools and returns what it wrote.
QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60'000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString PdfInfo(const QString& file, const QString& field) {
    const QString info = RunTool(QStringLiteral("pdfinfo"), {file});
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(field),
                                QRegularExpression::MultilineOption);
    return re.match(info).captured(1).trimmed();
}

QString PageText(const QString& file, int page) {
    return RunTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                    QStringLiteral("-l"), QString::number(page), file, QStringLiteral("-")});
}

std::string UserName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "user%04d", i);
    return name;
}

// The report's 18 columns with `users` rows of account-like data.
std::unique_ptr<ReportTable> Report(int users) {
    auto table = std::make_unique<ReportTable>();
    table->SetRowCount(users + 1);
    for (int r = 1; r <= users; ++r) {
        table->SetCell(0, r, UserName(r));
        table->SetCell(1, r, std::to_string(r % 90));
        table->SetCell(2, r, r % 7 ? "User" : "Administrator");
        table->SetCell(3, r, "H:");
        table->SetCell(4, r, "\\\\files\\home\\" + UserName(r));
        table->SetCell(5, r, "Account of test user " + std::to_string(r));
        table->SetCell(6, r, "logon.cmd");
        table->SetCell(7, r, "Test User " + std::to_string(r));
        table->SetCell(9, r, "3/1/2026 9:15:00 AM");
        table->SetCell(10, r, "Never");
        table->SetCell(11, r, "Never");
        table->SetCell(12, r, std::to_string(r % 4));
        table->SetCell(13, r, std::to_string(r * 3));
        table->SetCell(15, r, r % 5 ? "No" : "Yes");
        table->SetCell(16, r, "Domain Users, Staff");
    }
    return table;
}

PrintEnvironment Environment() {
    PrintEnvironment env;
    env.clock = [] { return EncodeDateTime(CivilTime{2026, 3, 5, 14, 7, 0, 0}); };
    env.regional = RegionalSettings::UnitedStates();
    return env;
}

QPageLayout A4(QPageLayout::Orientation orientation) {
    return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

class PdfPrint : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // KOLMARO_KEEP_PDF=1 keeps the files to look at.
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("KOLMARO_KEEP_PDF"));
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(PdfPrint, PortraitPagesCarryEveryUserTheirNumbersAndTheDate) {
    // Few enough columns for one page width: the pages are numbered n/N.
    auto table = Report(150);
    for (int c = 3; c <= 17; ++c)
        table->ConcealColumn(c);
    TPrintsettings s = TPrintsettings::ReadDefaults();
    s.PageNr = ppBottomCenter;
    s.PageNumSep = "/";
    s.Date = ppTopRight;
    s.DateFormat = "dd/mm/yyyy";
    s.Time = ppTopLeft;
    s.Borders = pbSingle;
    const QString file = Path(QStringLiteral("portrait.pdf"));
    const int pages = PrintTableToPdf(*table, s, Environment(), A4(QPageLayout::Portrait), 1200,
                                      file.toStdString());
    ASSERT_GT(pages, 3);
    EXPECT_EQ(PdfInfo(file, QStringLiteral("Pages")).toInt(), pages);
    EXPECT_EQ(PdfInfo(file, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));
    EXPECT_TRUE(
        RunTool(QStringLiteral("pdffonts"), {file}).contains(QStringLiteral("LiberationSans")));

    int found = 0;
    for (int page = 1; page <= pages; ++page) {
        const QString text = PageText(file, page);
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_TRUE(text.contains(QStringLiteral("%1/%2").arg(page).arg(pages)));
        EXPECT_TRUE(text.contains(QStringLiteral("05/03/2026")));
        EXPECT_TRUE(text.contains(QStringLiteral("14:07")));
        EXPECT_TRUE(text.contains(QStringLiteral("UserID")) == (page == 1));
        found +=
            static_cast<int>(text.count(QRegularExpression(QStringLiteral("\\buser\\d{4}\\b"))));
    }
    EXPECT_EQ(found, 150);
    const QString all = RunTool(QStringLiteral("pdftotext"),
                                {QStringLiteral("-layout"), file, QStringLiteral("-")});
    for (int r = 1; r <= 150; ++r)
        EXPECT_EQ(all.count(QString::fromStdString(UserName(r))), 1) << UserName(r);
}

TEST_F(PdfPrint, LandscapeWideReportPrintsBlocksAcross) {
    auto table = Report(60);
    TPrintsettings s = TPrintsettings::ReadDefaults();
    s.Orientation = poLandscape;
    s.PageNr = ppBottomRight;
    s.PagePrefix = "Page";
    const QString file = Path(QStringLiteral("landscape.pdf"));
    const int pages = PrintTableToPdf(*table, s, Environment(), A4(QPageLayout::Landscape), 1200,
                                      file.toStdString());
    EXPECT_EQ(PdfInfo(file, QStringLiteral("Pages")).toInt(), pages);
    EXPECT_EQ(PdfInfo(file, QStringLiteral("Page size")), QStringLiteral("842 x 595 pts (A4)"));
    // Blocks across, each several pages down, numbered down-across in that order.
    const QRegularExpression numberRe(QStringLiteral("Page (\\d+)-(\\d+)"));
    QList<QPair<int, int>> numbers;
    for (int page = 1; page <= pages; ++page) {
        const auto m = numberRe.match(PageText(file, page));
        ASSERT_TRUE(m.hasMatch()) << "page " << page;
        numbers.append({m.captured(1).toInt(), m.captured(2).toInt()});
    }
    const int down = static_cast<int>(
        std::count_if(numbers.begin(), numbers.end(), [](const auto& n) { return n.second == 1; }));
    ASSERT_GE(down, 2);
    ASSERT_GE(pages / down, 2);
    ASSERT_EQ(pages % down, 0);
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(numbers[page - 1], qMakePair((page - 1) % down + 1, (page - 1) / down + 1))
            << "page " << page;
    // The first block holds the user names, the last the groups.
    QString first;
    for (int page = 1; page <= down; ++page)
        first += PageText(file, page) + QLatin1Char('\n');
    for (int r = 1; r <= 60; ++r)
        EXPECT_EQ(first.count(QRegularExpression(
                      QStringLiteral("^%1 ").arg(QString::fromStdString(UserName(r))),
                      QRegularExpression::MultilineOption)),
                  1)
            << UserName(r);
    EXPECT_TRUE(PageText(file, pages - down + 1).contains(QStringLiteral("Domain Users, Staff")));
}

TEST_F(PdfPrint, TheHeaderSitsAtTheMargins) {
    auto table = Report(5);
    TPrintsettings s = TPrintsettings::ReadDefaults();
    s.Time = ppTopLeft;
    struct Case {
        int left, header;
    };
    for (const Case k : {Case{100, 100}, Case{250, 180}}) {
        SCOPED_TRACE("at " + std::to_string(k.left) + ", " + std::to_string(k.header));
        s.LeftSize = k.left;
        s.HeaderSize = k.header;
        const QString file = Path(QStringLiteral("header.pdf"));
        PrintTableToPdf(*table, s, Environment(), A4(QPageLayout::Portrait), 1200,
                        file.toStdString());
        const QString html =
            RunTool(QStringLiteral("pdftotext"),
                    {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                     QStringLiteral("-l"), QStringLiteral("1"), file, QStringLiteral("-")});
        const QRegularExpression word(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" "
                           "yMax=\"[0-9.]+\">14:07</word>"));
        const auto m = word.match(html);
        ASSERT_TRUE(m.hasMatch()) << html.toStdString();
        // Points to tenths of a millimetre.
        const double x = m.captured(1).toDouble() * 254.0 / 72.0;
        const double y = m.captured(2).toDouble() * 254.0 / 72.0;
        EXPECT_NEAR(x, k.left, 1.0);
        EXPECT_NEAR(y, k.header, 1.0);
    }
}

TEST_F(PdfPrint, AnUnwritablePathLeavesNoFile) {
    auto table = Report(5);
    // A directory that cannot exist, whoever runs the test: its parent is a file.
    const QString blocker = Path(QStringLiteral("plain-file"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString file = blocker + QStringLiteral("/report.pdf");
    try {
        PrintTableToPdf(*table, TPrintsettings::ReadDefaults(), Environment(),
                        A4(QPageLayout::Portrait), 1200, file.toStdString());
        FAIL() << "no error";
    } catch (const EPrintError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unable to write to " + file.toStdString(), 0), 0u)
            << e.what();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("plain-file")});
}

TEST_F(PdfPrint, ANewFileReplacesTheOldOneWhole) {
    const QString file = Path(QStringLiteral("report.pdf"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    auto table = Report(5);
    PrintTableToPdf(*table, TPrintsettings::ReadDefaults(), Environment(),
                    A4(QPageLayout::Portrait), 1200, file.toStdString());
    // Three pages across in portrait.
    EXPECT_EQ(PdfInfo(file, QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
}

TEST_F(PdfPrint, AJobCancelledOnTheWayLeavesTheOldFileAsItWas) {
    const QString file = Path(QStringLiteral("report.pdf"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    auto table = Report(400);
    struct Cancelled {};
    struct Case {
        const char* when;
        JobProgress progress;
    };
    const Case cases[] = {
        {"while the pages are prepared",
         {[](long long done, long long) {
              if (done > 0)
                  throw Cancelled{};
          },
          {}}},
        {"at the third page",
         {{},
          [](int page, int) {
              if (page == 3)
                  throw Cancelled{};
          }}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.when);
        EXPECT_THROW(PrintTableToPdf(*table, TPrintsettings::ReadDefaults(), Environment(),
                                     A4(QPageLayout::Portrait), 1200, file.toStdString(),
                                     k.progress),
                     Cancelled);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old contents"));
        old.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("report.pdf")});
    }
}

TEST_F(PdfPrint, AJobTellsItsPagesOfTheTotalItPrints) {
    const QString file = Path(QStringLiteral("report.pdf"));
    auto table = Report(400);
    long long lastDone = -1, lastTotal = 0;
    std::vector<std::pair<int, int>> pages;
    const JobProgress progress{[&](long long done, long long total) {
                                   EXPECT_GT(done, lastDone);
                                   lastDone = done;
                                   lastTotal = total;
                               },
                               [&](int page, int of) { pages.emplace_back(page, of); }};
    const int printed =
        PrintTableToPdf(*table, TPrintsettings::ReadDefaults(), Environment(),
                        A4(QPageLayout::Portrait), 1200, file.toStdString(), progress);
    EXPECT_EQ(PdfInfo(file, QStringLiteral("Pages")), QString::number(printed));
    // Both passes measure: the preparation runs to its end over the two.
    EXPECT_GT(lastDone, lastTotal / 2);
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(printed));
    for (int p = 1; p <= printed; ++p)
        EXPECT_EQ(pages[static_cast<std::size_t>(p - 1)], std::make_pair(p, printed));
}

namespace {

// Page 1 of a PDF file rendered in grey at 50 dpi.
QImage Rendered(const QString& file, const QString& dir) {
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"),
             QStringLiteral("-singlefile"), file, dir + QStringLiteral("/page")});
    return QImage(dir + QStringLiteral("/page.pgm"));
}

// Whether any pixel of a rectangle given in tenths of a millimetre is dark, at 50 dpi.
bool Inked(const QImage& page, const PaperRect& r) {
    const auto px = [](int tenths) { return tenths * 50 / 254; };
    for (int y = px(r.top); y <= px(r.bottom); ++y)
        for (int x = px(r.left); x <= px(r.right); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace

TEST_F(PdfPrint, TheSurfaceFillsCellsOverWhatIsThereAndDrawsAnyScript) {
    const QString file = Path(QStringLiteral("surface.pdf"));
    QPdfWriter writer(file);
    writer.setPageLayout(A4(QPageLayout::Portrait));
    QPainter painter(&writer);
    QtPrintSurface surface(writer, &painter);
    EXPECT_EQ(surface.PrintableArea(), (PaperSize{2100, 2970}));
    const PaperFont font{"Arial", 70, 0, clBlack};
    // Text under an empty cell is covered by its white; a cell elsewhere leaves the page alone.
    surface.DrawText(200, 200, "MMMMMM", font);
    surface.DrawTextInRect({150, 150, 900, 400}, 160, 160, "", font);
    surface.DrawText(200, 600, "MMMMMM", font);
    surface.DrawTextInRect({150, 900, 900, 1100}, 160, 910, "", font);
    // Text of another script than the face's, through a fallback face, measured as drawn.
    const std::string cyrillic = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80"; // Пример
    const PaperSize extent = surface.TextExtent(cyrillic, font);
    EXPECT_GT(extent.width, 6 * 20);
    surface.DrawTextInRect({200, 1300, 200 + extent.width + 40, 1300 + extent.height + 20}, 220,
                           1310, cyrillic, font);
    // A text wider than its cell is cut at the cell's edge.
    surface.DrawTextInRect({200, 1600, 400, 1750}, 210, 1610, "MMMMMMMMMMMMMMMM", font);
    painter.end();

    const QImage page = Rendered(file, dir.path());
    ASSERT_FALSE(page.isNull());
    EXPECT_FALSE(Inked(page, {150, 150, 900, 400}));
    EXPECT_TRUE(Inked(page, {200, 600, 900, 700}));
    EXPECT_TRUE(Inked(page, {220, 1310, 220 + extent.width, 1310 + extent.height}));
    EXPECT_TRUE(Inked(page, {210, 1610, 390, 1700}));
    EXPECT_FALSE(Inked(page, {420, 1600, 1500, 1750}));
    EXPECT_TRUE(RunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")})
                    .contains(QString::fromUtf8(cyrillic.c_str())));
}

// Markup is measured and drawn with the device's own metrics, run by run in its styles: a bold
// run as wide as the same text in the bold font, the tags nowhere, the cell's edge cutting it.
TEST_F(PdfPrint, TheSurfaceMeasuresAndDrawsMarkupInItsStyles) {
    const QString file = Path(QStringLiteral("markup.pdf"));
    QPdfWriter writer(file);
    writer.setPageLayout(A4(QPageLayout::Portrait));
    QPainter painter(&writer);
    QtPrintSurface surface(writer, &painter);
    const PaperFont font{"Arial", 70, 0, clBlack};
    PaperFont bold = font;
    bold.style = fsBold;
    const auto line = [](const char* text) { return markup::ParseMarkup(text).front(); };

    const PaperSize weekly = surface.MarkupExtent(line("<B>Weekly</B>"), font);
    EXPECT_NEAR(weekly.width, surface.TextExtent("Weekly", bold).width, 3);
    EXPECT_GT(surface.TextExtent("Weekly", bold).width, surface.TextExtent("Weekly", font).width);
    EXPECT_NEAR(surface.MarkupExtent(line("plain <B>Weekly</B>"), font).width,
                surface.TextExtent("plain ", font).width + weekly.width, 3);
    EXPECT_NEAR(weekly.height, surface.TextExtent("gh", font).height, 3);

    surface.DrawMarkupInRect({150, 150, 1900, 400}, 200, 160, line("plain <B>Weekly</B>"), font);
    // Cut at the cell's edge.
    surface.DrawMarkupInRect({150, 600, 400, 750}, 160, 610, line("<B>MMMMMMMMMMMMMMMM</B>"), font);
    painter.end();

    const QString text = RunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("plain Weekly"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('<'))) << text.toStdString();
    const QString fonts = RunTool(QStringLiteral("pdffonts"), {file});
    EXPECT_TRUE(fonts.contains(QStringLiteral("Bold"))) << fonts.toStdString();
    const QImage page = Rendered(file, dir.path());
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(Inked(page, {200, 160, 200 + weekly.width, 160 + weekly.height}));
    EXPECT_TRUE(Inked(page, {160, 610, 390, 700}));
    EXPECT_FALSE(Inked(page, {420, 600, 1500, 750}));
}
