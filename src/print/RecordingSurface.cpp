#include "print/RecordingSurface.h"

namespace kolmaro {

PaperSize RecordingSurface::TextExtent(std::string_view text, const PaperFont& font) {
    return {static_cast<int>(text.size()) * CharWidth(font), LineHeight(font)};
}

void RecordingSurface::DrawText(int x, int top, std::string_view text, const PaperFont& font) {
    Call call;
    call.kind = Call::Text;
    call.x = x;
    call.top = top;
    call.text = std::string(text);
    call.font = font;
    calls_.push_back(std::move(call));
}

void RecordingSurface::DrawTextInRect(const PaperRect& cell, int x, int top, std::string_view text,
                                      const PaperFont& font) {
    Call call;
    call.kind = Call::TextInRect;
    call.x = x;
    call.top = top;
    call.cell = cell;
    call.text = std::string(text);
    call.font = font;
    calls_.push_back(std::move(call));
}

PaperSize RecordingSurface::MarkupExtent(const markup::Line& line, const PaperFont& font) {
    return TextExtent(markup::PlainTextOf({line}), font);
}

void RecordingSurface::DrawMarkupInRect(const PaperRect& cell, int x, int top,
                                        const markup::Line& line, const PaperFont& font) {
    Call call;
    call.kind = Call::MarkupInRect;
    call.x = x;
    call.top = top;
    call.cell = cell;
    call.text = markup::PlainTextOf({line});
    call.markup = line;
    call.font = font;
    calls_.push_back(std::move(call));
}

void RecordingSurface::DrawLines(const std::vector<PaperPoint>& points, const PaperPen& pen) {
    Call call;
    call.kind = Call::Lines;
    call.points = points;
    call.pen = pen;
    calls_.push_back(std::move(call));
}

void RecordingSurface::NewPage() {
    if (++newPageCalls_ == failNewPage_)
        throw EPrintError("The page could not be started");
    Call call;
    call.kind = Call::NewPage;
    calls_.push_back(std::move(call));
    ++pages_;
}

std::vector<RecordingSurface::Call> RecordingSurface::PageCalls(int page) const {
    std::vector<Call> out;
    int current = 1;
    for (const Call& call : calls_) {
        if (call.kind == Call::NewPage) {
            ++current;
            continue;
        }
        if (current == page)
            out.push_back(call);
    }
    return out;
}

} // namespace kolmaro
