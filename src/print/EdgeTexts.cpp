#include "print/EdgeTexts.h"

#include "base/Utf8Text.h"

#include <algorithm>
#include <climits>

namespace kolmaro {

namespace {

constexpr std::string_view kEllipsis = "\xe2\x80\xa6";

// Rounds towards minus infinity, so a text wider than the page still centres symmetrically.
int FloorHalf(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

// Byte offsets at which the characters of `text` begin, and its end.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); i += ReadUtf8Character(text, i).length)
        starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

std::size_t CharacterCount(std::string_view text) {
    return CharacterStarts(text).size() - 1;
}

} // namespace

EdgeTexts::EdgeTexts(PrintSurface& surface, const PaperFont& font, const Geometry& geometry)
    : surface_(surface), font_(font), g_(geometry) {}

int EdgeTexts::Width(std::string_view text) {
    return surface_.TextExtent(text, font_).width;
}

int EdgeTexts::X(int slot, int width) const {
    switch (slot) {
    case Left:
        return g_.leftSize;
    case Right:
        return g_.pageWidth - width - g_.rightSize - 20;
    default:
        return FloorHalf(g_.pageWidth - width);
    }
}

bool EdgeTexts::Fits(int slot, int row, int width, const std::vector<Placed>& before) const {
    const int left = X(slot, width);
    const int right = left + width;
    if (left < 0 || right > g_.pageWidth)
        return false;
    for (const Placed& p : before)
        if (p.row == row && p.width > 0 && left < p.x + p.width && p.x < right)
            return false;
    return true;
}

int EdgeTexts::Room(int slot, int row, int cap, const std::vector<Placed>& before) const {
    // A wider text covers all a narrower one does, so the widths that fit run from 0 up.
    int lo = -1;
    int hi = std::min(cap, g_.pageWidth);
    if (hi < 0)
        return -1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (Fits(slot, row, mid, before))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

std::string EdgeTexts::Cut(const std::string& text, int limit, std::size_t& kept) {
    kept = 0;
    if (limit < 0)
        return {};
    if (Width(text) <= limit) {
        kept = CharacterCount(text);
        return text;
    }
    const std::vector<std::size_t> starts = CharacterStarts(text);
    const auto shortened = [&](std::size_t chars) {
        std::string_view head = std::string_view(text).substr(0, starts[chars]);
        while (!head.empty() && head.back() == ' ')
            head.remove_suffix(1);
        return std::string(head) + std::string(kEllipsis);
    };
    // At least one character before the ellipsis; all of them would not fit.
    std::size_t lo = 0;
    std::size_t hi = starts.size() - 2;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (Width(shortened(mid)) <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo == 0)
        return {};
    kept = lo;
    return shortened(lo);
}

EdgeTexts::Attempt EdgeTexts::Try(int slot, const std::vector<std::string>& lines, int offset,
                                  const std::vector<int>* caps, const std::vector<Placed>& before) {
    Attempt a;
    a.offset = offset;
    const int n = static_cast<int>(lines.size());
    for (int j = 0; j < n; ++j) {
        const int row = offset + (g_.growsUp ? n - 1 - j : j);
        const auto k = static_cast<std::size_t>(j);
        const int cap = caps && k < caps->size() ? (*caps)[k] : INT_MAX;
        const int limit = Room(slot, row, cap, before);
        std::size_t kept = 0;
        Placed p;
        p.text = Cut(lines[k], limit, kept);
        p.width = p.text.empty() ? 0 : Width(p.text);
        p.x = X(slot, p.width);
        p.row = row;
        p.slot = slot;
        a.kept += kept;
        a.limit.push_back(limit);
        a.placed.push_back(std::move(p));
    }
    return a;
}

namespace {

std::array<int, 3> SlotOrder(int yielding) {
    std::array<int, 3> order{EdgeTexts::Left, EdgeTexts::Right, EdgeTexts::Centre};
    if (yielding >= 0 && yielding < 3)
        std::rotate(order.begin() + yielding, order.begin() + yielding + 1, order.end());
    return order;
}

} // namespace

EdgeTexts::Plan EdgeTexts::Arrange(const Lines& lines, int yielding) {
    Plan plan;
    std::vector<Placed> placed;
    for (const int slot : SlotOrder(yielding)) {
        const auto& own = lines[static_cast<std::size_t>(slot)];
        if (own.empty())
            continue;
        Attempt a = Try(slot, own, 0, nullptr, placed);
        std::size_t whole = 0;
        for (const std::string& line : own)
            whole += CharacterCount(line);
        if (a.kept < whole && plan.rows > 0) {
            // Below (or above) everything placed so far, only the paper limits it.
            Attempt own_rows = Try(slot, own, plan.rows, nullptr, placed);
            if (own_rows.kept > a.kept)
                a = std::move(own_rows);
        }
        plan.offset[static_cast<std::size_t>(slot)] = a.offset;
        plan.limit[static_cast<std::size_t>(slot)] = a.limit;
        plan.rows = std::max(plan.rows, a.offset + static_cast<int>(own.size()));
        placed.insert(placed.end(), a.placed.begin(), a.placed.end());
    }
    return plan;
}

std::vector<EdgeTexts::Placed> EdgeTexts::Place(const Lines& lines, int yielding,
                                                const Plan& plan) {
    std::vector<Placed> placed;
    for (const int slot : SlotOrder(yielding)) {
        const auto k = static_cast<std::size_t>(slot);
        if (lines[k].empty())
            continue;
        Attempt a = Try(slot, lines[k], plan.offset[k], &plan.limit[k], placed);
        placed.insert(placed.end(), a.placed.begin(), a.placed.end());
    }
    const bool up = g_.growsUp;
    std::stable_sort(placed.begin(), placed.end(), [up](const Placed& a, const Placed& b) {
        if (a.row != b.row)
            return up ? a.row > b.row : a.row < b.row;
        return a.slot < b.slot;
    });
    return placed;
}

} // namespace kolmaro
