#pragma once
#include "print/PrintSurface.h"

#include <array>
#include <string>
#include <vector>

namespace kolmaro {

// The texts along one edge of the page, the header or the footer: at its left, at its right and
// in its centre, each of one or more lines. They are arranged so that none overlaps another or
// leaves the paper: a text that would collide with one placed before it either moves to lines of
// its own or is cut with "…", whichever keeps more of it. Rows count from the edge's first line
// inwards: down from the header line, up from the footer line.
class EdgeTexts {
public:
    enum Slot { Left = 0, Right = 1, Centre = 2 };
    // Each slot's lines in reading order; a slot without lines prints nothing.
    using Lines = std::array<std::vector<std::string>, 3>;

    struct Geometry {
        int pageWidth = 0;
        int leftSize = 0;  // where left texts begin
        int rightSize = 0; // right texts end at pageWidth - rightSize - 20
        // Footer lines: a slot's block of lines ends on the footer line and grows upwards.
        bool growsUp = false;
    };

    // The rows the texts take, where each slot's block starts and how wide each line may be.
    struct Plan {
        int rows = 0;
        std::array<int, 3> offset{};
        std::array<std::vector<int>, 3> limit;
    };

    struct Placed {
        std::string text;
        int x = 0;
        int row = 0;
        int width = 0;
        int slot = Left;
    };

    EdgeTexts(PrintSurface& surface, const PaperFont& font, const Geometry& geometry);

    // Decides the rows for texts like `lines`. The slots are placed left, right, centre, except
    // that `yielding` (the title's slot, or -1) comes last, so it gives way to the others.
    Plan Arrange(const Lines& lines, int yielding);
    // Places `lines` in the rows of `plan`, each line no wider than the plan allows nor than the
    // texts before it on its row leave room for; in reading order, top down and left to right.
    std::vector<Placed> Place(const Lines& lines, int yielding, const Plan& plan);

private:
    struct Attempt {
        int offset = 0;
        std::size_t kept = 0; // characters kept of the slot's lines
        std::vector<int> limit;
        std::vector<Placed> placed;
    };

    Attempt Try(int slot, const std::vector<std::string>& lines, int offset,
                const std::vector<int>* caps, const std::vector<Placed>& before);
    // The greatest width a line of `slot` may take on `row`, or -1 when none fits.
    int Room(int slot, int row, int cap, const std::vector<Placed>& before) const;
    bool Fits(int slot, int row, int width, const std::vector<Placed>& before) const;
    int X(int slot, int width) const;
    // The text, or as much of it as fits `limit` followed by "…"; `kept` counts its characters.
    std::string Cut(const std::string& text, int limit, std::size_t& kept);
    int Width(std::string_view text);

    PrintSurface& surface_;
    PaperFont font_;
    Geometry g_;
};

} // namespace kolmaro
