#include "table/RowHeightList.h"

#include <algorithm>

namespace kolmaro {

size_t RowHeightList::RunOf(int row) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), row,
                               [](int r, const Run& run) { return r < run.firstRow; });
    return static_cast<size_t>(it - runs_.begin()) - 1;
}

int RowHeightList::Get(int row) const {
    if (row < 0 || row >= count_)
        return 0;
    return runs_[RunOf(row)].height;
}

size_t RowHeightList::SplitAt(int row) {
    const size_t i = RunOf(row);
    if (runs_[i].firstRow == row)
        return i;
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, Run{row, runs_[i].height});
    return i + 1;
}

void RowHeightList::Merge() {
    size_t out = 0;
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (out > 0 && runs_[out - 1].height == runs_[i].height)
            continue;
        runs_[out++] = runs_[i];
    }
    runs_.resize(out);
}

void RowHeightList::Set(int first, int last, int height) {
    first = std::max(first, 0);
    last = std::min(last, count_ - 1);
    if (first > last)
        return;
    const size_t begin = SplitAt(first);
    const size_t end = last + 1 < count_ ? SplitAt(last + 1) : runs_.size();
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(begin) + 1,
                runs_.begin() + static_cast<std::ptrdiff_t>(end));
    runs_[begin].height = height;
    Merge();
}

void RowHeightList::Resize(int count, int height) {
    count = std::max(count, 0);
    if (count < count_) {
        if (count == 0) {
            runs_.clear();
        } else {
            runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(RunOf(count - 1)) + 1,
                        runs_.end());
        }
    } else if (count > count_) {
        runs_.push_back(Run{count_, height});
    }
    count_ = count;
    Merge();
}

void RowHeightList::Move(int from, int to) {
    if (from < 0 || from >= count_ || to < 0 || to >= count_ || from == to)
        return;
    const int moved = Get(from);
    Erase(from);
    Insert(to, moved);
}

void RowHeightList::Erase(int row) {
    const size_t i = RunOf(row);
    const int next = i + 1 < runs_.size() ? runs_[i + 1].firstRow : count_;
    for (size_t j = i + 1; j < runs_.size(); ++j)
        --runs_[j].firstRow;
    if (next - runs_[i].firstRow == 1) {
        runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i));
        if (!runs_.empty())
            runs_.front().firstRow = 0;
    }
    --count_;
    Merge();
}

void RowHeightList::Insert(int row, int height) {
    if (row >= count_) {
        runs_.push_back(Run{count_, height});
    } else {
        const size_t i = SplitAt(row);
        for (size_t j = i; j < runs_.size(); ++j)
            ++runs_[j].firstRow;
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i), Run{row, height});
    }
    ++count_;
    Merge();
}

void RowHeightList::Swap(int a, int b) {
    const int ha = Get(a), hb = Get(b);
    if (a < 0 || b < 0 || a >= count_ || b >= count_ || ha == hb)
        return;
    Set(a, a, hb);
    Set(b, b, ha);
}

} // namespace kolmaro
