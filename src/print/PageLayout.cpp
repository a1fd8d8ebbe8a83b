#include "print/PageLayout.h"

#include "base/LocalTime.h"
#include "base/Utf8Text.h"
#include "table/CellText.h"
#include "table/MarkupText.h"
#include "table/ReportTable.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace kolmaro {

namespace {

// To the nearest integer, halves to the even neighbour.
int RoundHalfEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

bool IsTop(TPrintPosition p) {
    return p == ppTopLeft || p == ppTopRight || p == ppTopCenter;
}

bool IsBottom(TPrintPosition p) {
    return p == ppBottomLeft || p == ppBottomRight || p == ppBottomCenter;
}

bool IsLeft(TPrintPosition p) {
    return p == ppTopLeft || p == ppBottomLeft;
}

// A cell prints up to its first line break: CR LF, CR or LF.
std::string_view FirstLine(const std::string& text) {
    return std::string_view(text).substr(0, text.find_first_of("\r\n"));
}

// Markup needs a "<"; most cells have none and skip the look for its tags.
bool IsMarkup(const ReportTable& table, const std::string& text) {
    return text.find('<') != std::string::npos && table.CellTextKindOf(text) == CellKind::Markup;
}

// A markup cell prints its first line, which ends at a line break of the text as at a BR.
markup::Line FirstMarkupLine(const std::string& text) {
    std::vector<markup::Line> lines = markup::ParseMarkup(text, markup::TextBreaks::Line);
    return lines.empty() ? markup::Line{} : std::move(lines.front());
}

// The first `count` characters of `text`, cut between two characters.
std::string_view LeadingCharacters(std::string_view text, std::size_t count) {
    if (text.size() <= count)
        return text;
    std::size_t end = 0;
    for (std::size_t n = 0; n < count && end < text.size(); ++n)
        end += ReadUtf8Character(text, end).length;
    return text.substr(0, end);
}

// The part of a cell that can show: its first line, no longer than `limit` characters.
std::string_view CellLine(const std::string& text, std::size_t limit) {
    return LeadingCharacters(FirstLine(text), limit);
}

int Digits(int n) {
    int digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

// The header and footer are arranged for a wide date and time of day: the longest month and
// weekday names, two-digit numbers.
DateTimeValue ProbeMoment() {
    return EncodeDateTime(CivilTime{2000, 9, 27, 22, 58, 58, 0});
}

// How many title lines are left out when a title is cut, as its last line says.
std::string OmittedTitleLines(std::size_t count) {
    return "\xe2\x80\xa6 [" + std::to_string(count) +
           (count == 1 ? " more title line not printed]" : " more title lines not printed]");
}

EdgeTexts::Slot SlotOf(TPrintPosition p) {
    switch (p) {
    case ppTopLeft:
    case ppBottomLeft:
        return EdgeTexts::Left;
    case ppTopRight:
    case ppBottomRight:
        return EdgeTexts::Right;
    default:
        return EdgeTexts::Centre;
    }
}

bool DrawsRowLines(TPrintBorders b) {
    return b == pbSingle || b == pbDouble || b == pbHorizontal || b == pbAroundHorizontal;
}

bool DrawsFrame(TPrintBorders b) {
    return b == pbAround || b == pbAroundVertical || b == pbAroundHorizontal;
}

bool DrawsColumnLines(TPrintBorders b) {
    return b == pbSingle || b == pbDouble || b == pbVertical || b == pbAroundVertical;
}

DateTimeValue SystemNow() {
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const std::int64_t ms = duration_cast<milliseconds>(now).count();
    CivilTime t = ToLocalCivilTime(ms / 1000);
    t.millisecond = static_cast<int>(ms % 1000);
    return EncodeDateTime(t);
}

} // namespace

// The six header and footer texts, indexed by position.
struct PageLayout::Texts {
    std::array<std::string, 7> text;
    std::size_t limit = 0; // characters an item can show

    // Left texts grow leftwards, so their items read right to left and end with a blank; the
    // others grow rightwards and begin with one.
    void Add(TPrintPosition pos, const std::string& item) {
        if (pos == ppNone)
            return;
        std::string& t = text[static_cast<std::size_t>(pos)];
        const std::string shown(LeadingCharacters(item, limit));
        t = IsLeft(pos) ? shown + " " + t : t + " " + shown;
    }
};

PrintEnvironment PrintEnvironment::System() {
    PrintEnvironment env;
    env.clock = SystemNow;
    env.regional = RegionalSettings::FromSystemLocale();
    return env;
}

PageLayout::PageLayout(const ReportTable& table, const TPrintsettings& settings,
                       PrintEnvironment env)
    : table_(table), s_(settings), env_(std::move(env)) {
    if (!env_.clock)
        env_.clock = SystemNow;
    if (env_.screenDpiX <= 0)
        env_.screenDpiX = 96;
}

PaperFont PageLayout::FontOnPaper(const PrintFont& font, double scale) {
    PaperFont f;
    f.name = font.Name;
    f.height = static_cast<int>(static_cast<double>(font.Size) * 254.0 / 72.0 * scale);
    f.style = font.Style;
    f.color = font.Color;
    return f;
}

int PageLayout::LayoutPages(PrintSurface& surface, LayoutMode mode, int pageCount) {
    surface_ = &surface;
    drawing_ = mode == LayoutMode::PrintPass;
    pageCount_ = pageCount;

    // The print range is always the whole table.
    firstCol_ = 0;
    lastCol_ = table_.ColCount() - 1;
    firstRow_ = 0;
    lastRow_ = table_.RowCount() - 1;

    pen_ = PaperPen{clBlack, s_.BorderStyle, s_.Borders == pbDouble ? 10 : 2};
    fitFactor_ = 1.0;
    MeasureFonts();
    // Counting and drawing take the page from the same surface, so both passes agree.
    const PaperSize area = surface.PrintableArea();
    width_ = area.width;
    height_ = area.height;

    MeasureColumns();
    FitColumns();
    scaledCellFont_ = FontOnPaper(s_.Font, fitFactor_);
    // A fixed height lower than a line of the font would cut every row's text.
    const int lineHeight = surface.TextExtent("gh", scaledCellFont_).height;
    rowTextScaled_ =
        s_.UseFixedHeight && s_.FixedHeight >= lineHeight ? s_.FixedHeight : lineHeight;

    const auto count = static_cast<std::size_t>(lastCol_ + 2);
    columnLeft_.assign(count, 0);
    fixedLeft_.assign(static_cast<std::size_t>(table_.FixedCols() + 1), 0);

    // The first block tells whether the page numbers count pages across.
    severalAcross_ = false;
    blockFirst_ = firstCol_;
    PlaceBlockColumns();
    pageDigits_ = drawing_ ? Digits(std::max(pageCount, 1)) : 1;
    PlanPageTexts();
    CheckRoom();
    int pages = LayoutBlocks();
    // The page texts are arranged for page numbers as wide as the page count, which counting
    // learns; wider ones may take more lines and so more pages.
    while (!drawing_ && Digits(pages) > pageDigits_) {
        const int hh = hh_, hf = hf_;
        pageDigits_ = Digits(pages);
        PlanPageTexts();
        if (hh_ == hh && hf_ == hf)
            break;
        CheckRoom();
        pages = LayoutBlocks();
    }
    surface_ = nullptr;
    return pages;
}

int PageLayout::LayoutBlocks() {
    pageCounter_ = 0;
    pageAcross_ = 1;
    pageDown_ = 1;
    pageStarts_.clear();
    blockFirst_ = firstCol_;
    while (blockFirst_ <= lastCol_) {
        LayoutBlock();
        blockFirst_ = blockLast_ + 1;
        if (blockFirst_ <= lastCol_) {
            if (drawing_)
                surface_->NewPage();
            ++pageCounter_;
            ++pageAcross_;
            pageDown_ = 1;
        }
    }
    return pageCounter_ + 1;
}

void PageLayout::DrawPage(PrintSurface& surface, int page, int pageCount) {
    const PageStart& start = pageStarts_.at(static_cast<std::size_t>(page - 1));
    surface_ = &surface;
    drawing_ = true;
    pageCount_ = pageCount;
    blockFirst_ = start.blockFirst;
    pageCounter_ = page - 1;
    pageAcross_ = start.across;
    pageDown_ = start.down;
    // The page texts keep the plan the layout made for the whole job.
    PlaceBlockColumns();
    int row = start.row;
    LayoutPage(row);
    surface_ = nullptr;
}

std::size_t PageLayout::VisibleCharacters(const PaperFont& font) const {
    // No character that shows is narrower than a hair space, a twenty-fourth of the em.
    return static_cast<std::size_t>(std::max(width_, 0)) * 24 /
               static_cast<std::size_t>(std::max(font.height, 1)) +
           1;
}

void PageLayout::CheckRoom() {
    const int fixedRows = table_.FixedRows();
    // Later pages start with the repeated rows, and they need a row of their own after them.
    const int rows =
        s_.RepeatFixedRows && fixedRows > 0 && lastRow_ >= fixedRows ? fixedRows + 1 : 1;
    // As the page-fill test has it: the last row's text must start clear of the footer.
    const bool rowFits =
        hh_ + s_.TitleSpacing + (rows - 1) * (CellHeight() + s_.RowSpacing) + rowTextScaled_ <=
        height_ - hf_;
    const int narrowest = cellIndent_ + surface_->TextExtent("W", scaledCellFont_).width + spacing_;
    const bool columnFits = narrowest <= width_ - s_.LeftSize - s_.RightSize;
    if (!rowFits || !columnFits)
        throw EPrintError(kNoRoomMessage);
}

void PageLayout::MeasureFonts() {
    headerFont_ = FontOnPaper(s_.HeaderFont, 1.0);
    footerFont_ = FontOnPaper(s_.FooterFont, 1.0);
    cellFont_ = FontOnPaper(s_.Font, 1.0);
    hH_ = surface_->TextExtent("gh", headerFont_).height;
    hF_ = surface_->TextExtent("gh", footerFont_).height;
    hC_ = surface_->TextExtent("gh", cellFont_).height;
    // The report shows single-line cells, so the greatest number of lines is 1.
    lineEighth_ = static_cast<std::int16_t>(hC_ / 8);
    cellIndent_ = surface_->TextExtent("a", cellFont_).width;
    // A fixed width must show a letter W after the indent; narrower, the text's width serves.
    useFixedWidth_ = s_.UseFixedWidth &&
                     s_.FixedWidth >= cellIndent_ + surface_->TextExtent("W", cellFont_).width;
    spacing_ = useFixedWidth_ ? 0 : s_.ColumnSpacing + 20;
}

void PageLayout::MeasureColumns() {
    const double screenFactor = 254.0 / env_.screenDpiX;
    const long long rows = lastRow_ - firstRow_ + 1;
    const long long cells = (lastCol_ - firstCol_ + 1) * rows;
    columnWidth_.assign(static_cast<std::size_t>(lastCol_ + 1), 0);
    for (int c = firstCol_; c <= lastCol_; ++c) {
        int& width = columnWidth_[static_cast<std::size_t>(c)];
        if (s_.NoAutoSize) {
            width = RoundHalfEven((table_.ColWidth(c) - 4) * screenFactor);
        } else if (useFixedWidth_) {
            width = s_.FixedWidth;
        } else {
            const int stored = table_.StoredColumnOf(c);
            const std::size_t limit = VisibleCharacters(cellFont_);
            for (int r = firstRow_; r <= lastRow_; ++r) {
                if (progress_.measured && (r - firstRow_) % 4096 == 0)
                    progress_.measured((c - firstCol_) * rows + (r - firstRow_), cells);
                const std::string& text = table_.Cell(stored, r);
                const PaperSize size =
                    IsMarkup(table_, text)
                        ? surface_->MarkupExtent(FirstMarkupLine(text), cellFont_)
                        : surface_->TextExtent(CellLine(text, limit), cellFont_);
                width = std::max(width, size.width);
            }
        }
    }
}

void PageLayout::FitColumns() {
    if (s_.FitToPage == fpNever)
        return;
    long long total = 0; // T
    for (int c = firstCol_; c <= lastCol_; ++c)
        total += columnWidth_[static_cast<std::size_t>(c)] + spacing_;
    const long long spacing = static_cast<long long>(lastCol_ - firstCol_ + 1) * spacing_; // V
    double factor = 1.0;
    if (total != spacing)
        factor = static_cast<double>(width_ - s_.RightSize - s_.LeftSize - spacing) /
                 static_cast<double>(total - spacing);
    if (s_.FitToPage == fpShrink && factor > 1.0)
        factor = 1.0;
    if (s_.FitToPage == fpGrow && factor < 1.0)
        factor = 1.0;
    // Margins and spacing wider than the page leave no room for text; printing at natural size
    // beats columns of no width or of negative width.
    if (!(factor > 0.0))
        factor = 1.0;
    fitFactor_ = factor;
    if (factor != 1.0)
        for (int& w : columnWidth_)
            w = static_cast<int>(w * factor);
}

void PageLayout::LayoutBlock() {
    PlaceBlockColumns();
    LayoutPagesDown();
}

bool PageLayout::FitsAcross(int width) const {
    const int start = s_.Centered ? 0 : s_.LeftSize;
    return width <= width_ - s_.RightSize && start + width <= width_;
}

void PageLayout::PlaceBlockColumns() {
    const int F = blockFirst_;
    const int fixedCols = table_.FixedCols();
    const auto w = [this](int c) { return columnWidth_[static_cast<std::size_t>(c)]; };

    repeatFixedCols_ = F > firstCol_ && fixedCols > 0 && s_.RepeatFixedCols;
    int x0 = 0;
    if (repeatFixedCols_)
        for (int k = 0; k < fixedCols; ++k)
            x0 += w(k) + spacing_;
    // Repeated, they would push the block's first column off the paper; it is better whole on a
    // page without them.
    if (repeatFixedCols_ && !FitsAcross(x0 + w(F) + spacing_)) {
        repeatFixedCols_ = false;
        x0 = 0;
    }

    const int start = s_.Centered ? 0 : s_.LeftSize;
    // A block takes columns while they stay within the right margin. Uncentred, the columns
    // start at the left margin, so the block may end up to that much past the right margin; it
    // is kept from running off the printable area, where its text would be lost.
    int C = F;
    int G = x0 + w(F) + spacing_;
    while (C < lastCol_) {
        const int next = G + w(C + 1) + spacing_;
        if (!FitsAcross(next))
            break;
        G = next;
        ++C;
    }
    blockLast_ = C;
    if (F == firstCol_)
        severalAcross_ = C < lastCol_;

    if (repeatFixedCols_) {
        fixedLeft_[0] = start;
        for (int k = 0; k < fixedCols; ++k)
            fixedLeft_[static_cast<std::size_t>(k + 1)] =
                fixedLeft_[static_cast<std::size_t>(k)] + w(k) + spacing_;
    }
    columnLeft_[static_cast<std::size_t>(F)] = start + x0;
    for (int c = F; c <= C; ++c)
        columnLeft_[static_cast<std::size_t>(c + 1)] =
            columnLeft_[static_cast<std::size_t>(c)] + w(c) + spacing_;
    if (s_.Centered && G < width_) {
        // Centred within the whole printable width; the margins play no part.
        const int offset = (width_ - G) / 2;
        for (int c = F; c <= C + 1; ++c)
            columnLeft_[static_cast<std::size_t>(c)] += offset;
        if (repeatFixedCols_)
            for (int& edge : fixedLeft_)
                edge += offset;
    }
}

void PageLayout::PlanPageTexts() {
    const auto anyAt = [this](bool (*at)(TPrintPosition)) {
        return at(s_.Time) || at(s_.Date) || at(s_.PageNr) || at(s_.Title);
    };
    const DateTimeValue probe = ProbeMoment();
    const Texts texts = PageItems(&probe, PageNumberProbe());
    headerPlan_ = {};
    footerPlan_ = {};
    if (anyAt(IsTop)) {
        headerPlan_ = Edge(true).Arrange(EdgeLines(texts, true), YieldingSlot(true));
        hh_ = s_.HeaderSize + lineEighth_ + hH_ + (std::max(headerPlan_.rows, 1) - 1) * hH_;
    } else {
        hh_ = s_.HeaderSize;
    }
    if (anyAt(IsBottom)) {
        footerPlan_ = Edge(false).Arrange(EdgeLines(texts, false), YieldingSlot(false));
        hf_ = s_.FooterSize + 2 * (lineEighth_ + hF_) + (std::max(footerPlan_.rows, 1) - 1) * hF_;
    } else {
        hf_ = s_.FooterSize + lineEighth_ + hF_;
    }
}

void PageLayout::LayoutPagesDown() {
    int row = firstRow_;
    for (;;) {
        pageStarts_.push_back({blockFirst_, row, pageAcross_, pageDown_});
        if (drawing_ && progress_.pageStarted)
            progress_.pageStarted(pageCounter_ + 1);
        if (!LayoutPage(row))
            break;
        if (drawing_)
            surface_->NewPage();
        ++pageCounter_;
        ++pageDown_;
    }
}

bool PageLayout::LayoutPage(int& row) {
    const int F = blockFirst_;
    const int C = blockLast_;
    const int fixedCols = table_.FixedCols();
    const int fixedRows = table_.FixedRows();
    // The page-fill test takes the height the row will be drawn at, so a grown table's last row
    // on a page stays clear of the footer.
    const int fillHeight = rowTextScaled_;
    StartPage(pageCounter_ + 1);
    int depth = hh_ + s_.TitleSpacing;
    const bool firstPageOfJob = pageCounter_ == 0;
    if (row > 0 && (!firstPageOfJob || firstRow_ >= fixedRows) && s_.RepeatFixedRows &&
        fixedRows > 0) {
        for (int fr = 0; fr < fixedRows; ++fr) {
            if (repeatFixedCols_)
                DrawRow(fr, 0, fixedCols - 1, depth, fixedLeft_);
            depth += DrawRow(fr, F, C, depth, columnLeft_);
        }
    }
    // The first row of a page is placed whatever its height, so every page makes progress.
    bool pageFull = false;
    for (bool first = true; row <= lastRow_; first = false) {
        if (!first && depth + fillHeight > height_ - hf_) {
            pageFull = true;
            break;
        }
        if (repeatFixedCols_)
            DrawRow(row, 0, fixedCols - 1, depth, fixedLeft_);
        depth += DrawRow(row, F, C, depth, columnLeft_);
        ++row;
    }
    DrawBorders(depth);
    return pageFull;
}

void PageLayout::StartPage(int pageNumber) {
    if (drawing_)
        DrawPageTexts(pageNumber);
}

int PageLayout::CellHeight() const {
    return rowTextScaled_ + rowTextScaled_ / 8 + 2 * lineEighth_;
}

int PageLayout::DrawRow(int row, int a, int b, int depth, const std::vector<int>& edges) {
    const int cellHeight = CellHeight();
    if (drawing_) {
        const std::size_t limit = VisibleCharacters(scaledCellFont_);
        for (int c = a; c <= b; ++c) {
            const PaperRect cell{edges[static_cast<std::size_t>(c)], depth,
                                 edges[static_cast<std::size_t>(c + 1)], depth + cellHeight};
            // Every report cell is aligned left and to the top; markup is drawn in its styles, as
            // the grid shows it.
            const std::string& text = table_.Cell(table_.StoredColumnOf(c), row);
            if (IsMarkup(table_, text))
                surface_->DrawMarkupInRect(cell, cell.left + cellIndent_, depth + lineEighth_,
                                           FirstMarkupLine(text), scaledCellFont_);
            else
                surface_->DrawTextInRect(cell, cell.left + cellIndent_, depth + lineEighth_,
                                         CellLine(text, limit), scaledCellFont_);
        }
        if (DrawsRowLines(s_.Borders))
            surface_->DrawLines({{edges[static_cast<std::size_t>(a)], depth},
                                 {edges[static_cast<std::size_t>(b + 1)], depth}},
                                pen_);
    }
    return cellHeight + s_.RowSpacing;
}

void PageLayout::DrawBorders(int depth) {
    if (!drawing_)
        return;
    const TPrintBorders b = s_.Borders;
    const int top = hh_ + s_.TitleSpacing;
    const int bottom = depth - lineEighth_ / 2;
    const int left =
        repeatFixedCols_ ? fixedLeft_[0] : columnLeft_[static_cast<std::size_t>(blockFirst_)];
    const int right = columnLeft_[static_cast<std::size_t>(blockLast_ + 1)];
    if (DrawsFrame(b))
        surface_->DrawLines(
            {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}}, pen_);
    if (DrawsRowLines(b))
        surface_->DrawLines({{left, bottom}, {right, bottom}}, pen_);
    if (DrawsColumnLines(b)) {
        if (repeatFixedCols_)
            for (int k = 0; k < table_.FixedCols(); ++k) {
                const int x = fixedLeft_[static_cast<std::size_t>(k)];
                surface_->DrawLines({{x, top}, {x, bottom}}, pen_);
            }
        for (int c = blockFirst_; c <= blockLast_ + 1; ++c) {
            const int x = columnLeft_[static_cast<std::size_t>(c)];
            surface_->DrawLines({{x, top}, {x, bottom}}, pen_);
        }
    }
}

std::string PageLayout::PageNumberText(int pageNumber) const {
    if (severalAcross_)
        return std::to_string(pageDown_) + "-" + std::to_string(pageAcross_);
    if (!s_.PageNumSep.empty() && pageCount_ > 1)
        return std::to_string(pageNumber) + s_.PageNumSep + std::to_string(pageCount_);
    return std::to_string(pageNumber);
}

std::string PageLayout::PageNumberProbe() const {
    const std::string n(static_cast<std::size_t>(pageDigits_), '8');
    if (severalAcross_)
        return n + "-" + n;
    return s_.PageNumSep.empty() ? n : n + s_.PageNumSep + n;
}

PageLayout::Texts PageLayout::PageItems(const DateTimeValue* now,
                                        const std::string& pageNumber) const {
    Texts t;
    t.limit = std::max(VisibleCharacters(headerFont_), VisibleCharacters(footerFont_));
    if (now) {
        if (s_.Time != ppNone)
            t.Add(s_.Time, FormatDateTime("hh:nn", *now, env_.regional));
        if (s_.Date != ppNone)
            t.Add(s_.Date, FormatDateTime(s_.DateFormat, *now, env_.regional));
    }
    if (s_.PageNr != ppNone)
        t.Add(s_.PageNr, s_.PagePrefix + " " + pageNumber + " " + s_.PageSuffix);
    if (s_.Title != ppNone) {
        if (!s_.TitleText.empty())
            t.Add(s_.Title, s_.TitleText);
        else if (!s_.TitleLines.empty())
            t.Add(s_.Title, s_.TitleLines.front());
    }
    return t;
}

EdgeTexts PageLayout::Edge(bool top) const {
    return EdgeTexts(*surface_, top ? headerFont_ : footerFont_,
                     {width_, s_.LeftSize, s_.RightSize, !top});
}

int PageLayout::YieldingSlot(bool top) const {
    return (top ? IsTop(s_.Title) : IsBottom(s_.Title)) ? SlotOf(s_.Title) : -1;
}

void PageLayout::AddTitleLines(std::vector<std::string>& lines, int lineHeight,
                               std::size_t limit) const {
    const std::size_t total = std::max<std::size_t>(s_.TitleLines.size(), 1);
    // At most half the page; past that a last line says how many are left out.
    const auto fit = static_cast<std::size_t>(std::max(height_ / 2 / std::max(lineHeight, 1), 2));
    const std::size_t shown = total <= fit ? total : fit - 1;
    for (std::size_t k = 1; k < shown; ++k)
        lines.emplace_back(LeadingCharacters(s_.TitleLines[k], limit));
    if (shown < total)
        lines.push_back(OmittedTitleLines(total - shown));
}

EdgeTexts::Lines PageLayout::EdgeLines(const Texts& texts, bool top) const {
    EdgeTexts::Lines lines;
    const std::size_t limit = VisibleCharacters(top ? headerFont_ : footerFont_);
    const auto positions = top ? std::array{ppTopLeft, ppTopRight, ppTopCenter}
                               : std::array{ppBottomLeft, ppBottomRight, ppBottomCenter};
    for (const TPrintPosition pos : positions) {
        const std::string& text = texts.text[static_cast<std::size_t>(pos)];
        if (text.empty())
            continue;
        auto& own = lines[static_cast<std::size_t>(SlotOf(pos))];
        own.emplace_back(LeadingCharacters(text, limit));
        if (pos == s_.Title)
            AddTitleLines(own, top ? hH_ : hF_, limit);
    }
    return lines;
}

void PageLayout::DrawPageTexts(int pageNumber) {
    DateTimeValue now{};
    const bool clock = s_.Time != ppNone || s_.Date != ppNone;
    if (clock)
        now = env_.clock();
    const Texts texts = PageItems(clock ? &now : nullptr, PageNumberText(pageNumber));
    const int footerTop = height_ - s_.FooterSize - lineEighth_ - hF_;
    for (const bool top : {true, false}) {
        const PaperFont& font = top ? headerFont_ : footerFont_;
        for (const EdgeTexts::Placed& p : Edge(top).Place(EdgeLines(texts, top), YieldingSlot(top),
                                                          top ? headerPlan_ : footerPlan_))
            if (!p.text.empty())
                surface_->DrawText(p.x, top ? s_.HeaderSize + p.row * hH_ : footerTop - p.row * hF_,
                                   p.text, font);
    }
}

} // namespace kolmaro
