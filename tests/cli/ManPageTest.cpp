#include <gtest/gtest.h>

#include "cli/ManPage.h"

using kolmaro::ManPageFromHelp;

namespace {

const char* kWindowHelp = "Usage: kolmaro [--sample]\n"
                          "       kolmaro report ...   (see kolmaro report --help)\n"
                          "\n"
                          "Account reports of things.\n"
                          "\n"
                          "  --sample          use the sample\n"
                          "                    domain\n"
                          "\n"
                          "Type \\\\SERVER for a server. Name it like this:\n"
                          "    [Controllers]\n"
                          "    .EXAMPLE = dc1\n"
                          "\n"
                          "Files:\n"
                          "  ~/.config/x.ini   the settings\n";

const char* kReportHelp = "Usage: kolmaro report --group NAME\n"
                          "\n"
                          "  --group NAME      the group:\n"
                          "                      a   first\n"
                          "\n"
                          "Exit status: 0 after a run.\n";

} // namespace

// The page's structure comes from the layout of the help texts; troff's control characters in
// them are made plain text.
TEST(ManPage, FollowsTheHelpTextsLayout) {
    const std::string page = ManPageFromHelp(kWindowHelp, kReportHelp, "1.2");
    const std::pair<const char*, bool> expectations[] = {
        {".TH KOLMARO 1 \"\" \"Kolmaro 1.2\"", true},
        {"kolmaro \\- account reports of things\n", true},
        {"kolmaro [\\-\\-sample]\n.br\nkolmaro report \\-\\-group NAME\n", true},
        {"(see kolmaro report", false}, // the pointer to the report's help is not a synopsis
        {".SH \"OPTIONS\"\n.TP\n.B \\-\\-sample\nuse the sample\ndomain\n", true},
        {"Type \\e\\eSERVER for a server. Name it like this:\n", true},
        {".SH \"NAME IT LIKE THIS\"", false}, // a sentence ending in a colon is not a heading
        {".nf\n[Controllers]\n\\&.EXAMPLE = dc1\n.fi\n", true},
        {".SH \"FILES\"\n.TP\n~/.config/x.ini\nthe settings\n", true},
        {".B \\-\\-group NAME\nthe group:\n.RS\n.nf\na   first\n.fi\n.RE\n", true},
        {".SH \"EXIT STATUS\"\n.PP\n0 after a run.\n", true},
    };
    for (const auto& [text, present] : expectations)
        EXPECT_EQ(page.find(text) != std::string::npos, present) << text << "\n---\n" << page;
    // The report comes before the window's files section.
    EXPECT_LT(page.find("THE COMMAND-LINE REPORT"), page.find(".SH \"FILES\""));
}

// An item's term ends where its description begins: after a gap of two spaces, or, for a term
// that fills its place, after the one space before the column its continuation lines keep.
TEST(ManPage, ItemTermsEndWhereTheirDescriptionsBegin) {
    struct Case {
        const char* lines;
        const char* expected;
    };
    const Case cases[] = {
        {"  --controller HOST the host, asked instead\n"
         "                    of looking it up\n",
         ".B \\-\\-controller HOST\nthe host, asked instead\nof looking it up\n"},
        {"  --group NAME      the group\n"
         "                    to list\n",
         ".B \\-\\-group NAME\nthe group\nto list\n"},
        {"  --authentication-file FILE\n"
         "                    log on with FILE\n",
         ".B \\-\\-authentication\\-file FILE\nlog on with FILE\n"},
        {"  --filter FILTER   show some:\n"
         "                      none   everybody\n",
         ".B \\-\\-filter FILTER\nshow some:\n.RS\n.nf\nnone   everybody\n.fi\n.RE\n"},
        {"  --help            show this help\n", ".B \\-\\-help\nshow this help\n"},
    };
    for (const Case& c : cases) {
        const std::string report = std::string("Usage: kolmaro report --group NAME\n\n") + c.lines;
        const std::string page = ManPageFromHelp(kWindowHelp, report, "1.2");
        EXPECT_NE(page.find(c.expected), std::string::npos) << c.lines << "\n---\n" << page;
    }
}
