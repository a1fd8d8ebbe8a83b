#pragma once
#include <cstddef>
#include <vector>

namespace kolmaro {

// Heights of a run of rows, kept as runs of equal height, so that 100,000 rows of one height
// cost a single entry.
class RowHeightList {
public:
    struct Run {
        int firstRow;
        int height;
    };

    int Count() const { return count_; }
    // Height of `row`; 0 outside 0 .. Count() - 1.
    int Get(int row) const;
    // Sets rows first .. last (clamped to the list) to `height`.
    void Set(int first, int last, int height);
    // Grows with rows of `height` or drops rows from the end.
    void Resize(int count, int height);
    // Takes `row` out and puts it back before the row now at `to`, the rows between shifting.
    void Move(int from, int to);
    // Exchanges the heights of two rows.
    void Swap(int a, int b);
    // The runs, each from its firstRow up to the next run's firstRow (the last up to Count()).
    const std::vector<Run>& Runs() const { return runs_; }

private:
    // Index of the run holding `row` (row must be in range).
    std::size_t RunOf(int row) const;
    // Makes a run start at `row` (0 < row < count_) and returns its index.
    std::size_t SplitAt(int row);
    void Merge();
    void Erase(int row);
    // Inserts one row of `height` before `row` (0 <= row <= count_).
    void Insert(int row, int height);

    std::vector<Run> runs_;
    int count_ = 0;
};

} // namespace kolmaro
