#include "export/CsvFile.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Utf8Text.h"
#include "table/ReportTable.h"

namespace kolmaro {

namespace {

// Rows are gathered into blocks of about this size before they go to the device.
constexpr std::size_t kBlockBytes = 1024 * 1024;
// A large table is formatted on at most this many threads besides the one that writes.
constexpr int kMostWorkers = 4;

// What a byte asks of a field: quotes (a comma, a double quote, CR or LF) or a check of its
// UTF-8 (any byte above 127). One pass over a cell with this table finds both.
enum : unsigned char { kNeedsQuotes = 1, kNotAscii = 2 };
constexpr std::array<unsigned char, 256> kByteClass = [] {
    std::array<unsigned char, 256> table{};
    for (const unsigned char c : {',', '"', '\r', '\n'})
        table[c] = kNeedsQuotes;
    for (int c = 0x80; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = kNotAscii;
    return table;
}();

} // namespace

namespace {

// The most bytes a field of `size` bytes can take: every byte replaced by U+FFFD, two quotes.
constexpr std::size_t MaxFieldBytes(std::size_t size) {
    return 3 * size + 2;
}

// Writes a field as AppendCsvField appends it into room for MaxFieldBytes; returns its end.
char* PutField(char* out, std::string_view text) {
    if (text.empty()) {
        std::memcpy(out, "\"\"", 2);
        return out + 2;
    }
    unsigned char needs = 0;
    for (const char c : text)
        needs |= kByteClass[static_cast<unsigned char>(c)];
    if (needs == 0) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    if ((needs & kNeedsQuotes) == 0)
        return PutValidUtf8(out, text);
    const bool ascii = (needs & kNotAscii) == 0;
    const auto put = [&](std::string_view piece) {
        if (ascii) {
            std::memcpy(out, piece.data(), piece.size());
            out += piece.size();
        } else {
            out = PutValidUtf8(out, piece);
        }
    };
    *out++ = '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            put(text.substr(start, i + 1 - start));
            *out++ = '"';
            start = i + 1;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // A line break inside a field is LF alone, as spreadsheets write it.
            put(text.substr(start, i - start));
            start = i + 1;
        }
    }
    put(text.substr(start));
    *out++ = '"';
    return out;
}

// Bytes gathered for the device, written through a pointer into room made beforehand, so that a
// field costs no check of its own.
struct Chunk {
    std::string bytes;
    std::size_t used = 0;

    // Makes room for `size` more bytes at the end and returns it.
    char* Room(std::size_t size) {
        if (bytes.size() - used < size)
            bytes.resize(std::max({used + size, 2 * bytes.size(), kBlockBytes}));
        return bytes.data() + used;
    }
    std::string_view Text() const { return {bytes.data(), used}; }
};

// The stored columns of the shown ones, in screen order.
std::vector<std::size_t> StoredColumns(const ReportTable& table) {
    std::vector<std::size_t> stored;
    for (int d = 0; d < table.ColCount(); ++d)
        stored.push_back(static_cast<std::size_t>(table.StoredColumnOf(d)));
    return stored;
}

// Appends one row, CR LF included.
void FormatRow(std::span<const std::string> texts, const std::vector<std::size_t>& stored,
               Chunk& chunk) {
    const auto textOf = [&](std::size_t s) {
        return s < texts.size() ? std::string_view(texts[s]) : std::string_view();
    };
    std::size_t most = 2;
    for (const std::size_t s : stored)
        most += MaxFieldBytes(textOf(s).size()) + 1;
    char* const begin = chunk.Room(most);
    char* out = begin;
    for (std::size_t d = 0; d < stored.size(); ++d) {
        if (d > 0)
            *out++ = ',';
        out = PutField(out, textOf(stored[d]));
    }
    std::memcpy(out, "\r\n", 2);
    chunk.used += static_cast<std::size_t>(out + 2 - begin);
}

// How many rows make a block of about kBlockBytes, judged from a sample of rows.
int RowsPerBlock(const ReportTable& table, const std::vector<std::size_t>& stored) {
    const int rows = table.RowCount();
    const int samples = std::min(rows, 64);
    std::size_t bytes = 1;
    for (int k = 0; k < samples; ++k) {
        const std::span<const std::string> texts =
            table.RowTexts(static_cast<int>(static_cast<long long>(rows) * k / samples));
        for (const std::size_t s : stored)
            bytes += (s < texts.size() ? texts[s].size() : 0) + 3;
    }
    const std::size_t perRow = std::max<std::size_t>(1, bytes / std::max(samples, 1));
    return static_cast<int>(std::clamp<std::size_t>(kBlockBytes / perRow, 1, 1 << 16));
}

// The first row of each block and, last, the row count. The first blocks are smaller, so that
// the first write starts soon.
std::vector<int> BlockStarts(int rows, int rowsPerBlock) {
    std::vector<int> starts{0};
    for (int size = std::max(1, rowsPerBlock / 16); starts.back() < rows;
         size = std::min(rowsPerBlock, 2 * size))
        starts.push_back(std::min(rows, starts.back() + size));
    return starts;
}

// Formats blocks of rows on worker threads, a bounded number of blocks ahead of the one the
// caller takes, so that formatting a large table runs alongside writing it. Only the table is
// read off the caller's thread; it must not change meanwhile, which a save already requires
// because its progress lets window messages run. Blocks are taken in order.
class BlockFormatter {
public:
    BlockFormatter(const ReportTable& table, const std::vector<std::size_t>& stored,
                   const std::vector<int>& starts, int workers)
        : table_(table), stored_(stored), starts_(starts),
          blocks_(static_cast<int>(starts.size()) - 1),
          slots_(static_cast<std::size_t>(workers + 2)) {
        for (int k = 0; k < workers; ++k) {
            try {
                threads_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break; // fewer threads then; none at all is the caller's to handle
            }
        }
    }
    BlockFormatter(const BlockFormatter&) = delete;
    BlockFormatter& operator=(const BlockFormatter&) = delete;
    ~BlockFormatter() {
        {
            const std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    bool Running() const { return !threads_.empty(); }

    // Swaps block `b`'s bytes into `chunk`, whose old bytes the block's slot keeps for reuse;
    // raises what formatting the block raised.
    void Take(int b, Chunk& chunk) {
        std::unique_lock lock(mutex_);
        Slot& slot = SlotOf(b);
        changed_.wait(lock, [&] { return slot.block == b; });
        if (slot.error)
            std::rethrow_exception(slot.error);
        std::swap(slot.chunk, chunk);
        slot.block = -1;
        taken_ = b + 1;
        lock.unlock();
        changed_.notify_all();
    }

private:
    struct Slot {
        Chunk chunk;
        int block = -1;
        std::exception_ptr error;
    };

    Slot& SlotOf(int b) { return slots_[static_cast<std::size_t>(b) % slots_.size()]; }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // A slot is free once the block it held `slots_.size()` blocks back is taken.
            changed_.wait(lock, [&] {
                return cancelled_ || next_ >= blocks_ ||
                       next_ < taken_ + static_cast<int>(slots_.size());
            });
            if (cancelled_ || next_ >= blocks_)
                return;
            const int b = next_++;
            Chunk chunk = std::move(SlotOf(b).chunk);
            lock.unlock();
            std::exception_ptr error;
            try {
                chunk.used = 0;
                const auto k = static_cast<std::size_t>(b);
                for (int r = starts_[k]; r < starts_[k + 1]; ++r)
                    FormatRow(table_.RowTexts(r), stored_, chunk);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            Slot& slot = SlotOf(b);
            slot.chunk = std::move(chunk);
            slot.error = error;
            slot.block = b;
            changed_.notify_all();
        }
    }

    const ReportTable& table_;
    const std::vector<std::size_t>& stored_;
    const std::vector<int>& starts_;
    const int blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    int next_ = 0;  // the next block a worker formats
    int taken_ = 0; // the blocks the caller has taken
    bool cancelled_ = false;
    std::vector<std::thread> threads_;
};

// The worker threads for a table of `blocks` blocks: a few, leaving a core to the writes.
int WorkersFor(int blocks) {
    if (blocks < 2)
        return 0;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, std::min(kMostWorkers, blocks));
}

} // namespace

void AppendCsvField(std::string& line, std::string_view text) {
    const std::size_t before = line.size();
    line.resize(before + MaxFieldBytes(text.size()));
    char* const end = PutField(line.data() + before, text);
    line.resize(static_cast<std::size_t>(end - line.data()));
}

bool WriteCsv(const ReportTable& table, QIODevice& device, const ExportProgress& progress) {
    const std::vector<std::size_t> stored = StoredColumns(table);
    const int rows = table.RowCount();
    const std::vector<int> starts = BlockStarts(rows, RowsPerBlock(table, stored));
    const int blocks = static_cast<int>(starts.size()) - 1;
    Chunk chunk;
    if (const int workers = WorkersFor(blocks); workers > 0) {
        BlockFormatter formatter(table, stored, starts, workers);
        if (formatter.Running()) {
            EarlyWriteBack writeBack(device);
            for (int b = 0; b < blocks; ++b) {
                formatter.Take(b, chunk);
                WriteToDevice(device, chunk.Text());
                writeBack.Written(chunk.used);
                const auto k = static_cast<std::size_t>(b);
                for (int r = starts[k]; r < starts[k + 1]; ++r)
                    if (progress && !progress(r + 1, rows))
                        return false;
            }
            return true;
        }
    }
    for (int r = 0; r < rows; ++r) {
        FormatRow(table.RowTexts(r), stored, chunk);
        if (chunk.used >= kBlockBytes) {
            WriteToDevice(device, chunk.Text());
            chunk.used = 0;
        }
        if (progress && !progress(r + 1, rows))
            return false;
    }
    WriteToDevice(device, chunk.Text());
    return true;
}

bool WriteCsvFile(const ReportTable& table, const std::string& fileName,
                  const ExportProgress& progress) {
    return WriteFileAtomically(
        fileName, [&](QIODevice& device) { return WriteCsv(table, device, progress); });
}

} // namespace kolmaro
