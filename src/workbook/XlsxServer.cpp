#include "workbook/XlsxServer.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/AsciiCase.h"
#include "base/OutputTarget.h"
#include "workbook/RemoveOnInterrupt.h"
#include "workbook/RunTemporaries.h"
#include "workbook/WorksheetCellText.h"

namespace kolmaro::automation {

namespace {

constexpr long kMaxRows = 1048576;
constexpr long kMaxColumns = 16384;
constexpr int kMaxSheetNameUnits = 31;
constexpr double kMaxColumnWidth = 255;

std::string SystemError(int error) {
    return std::strerror(error);
}

// Why a save failed, and whether the file could not be made or its content not written: the
// two messages the other formats give.
struct SaveFault {
    bool writing = false;
    std::string reason; // empty: none

    explicit operator bool() const { return !reason.empty(); }
    std::string Message(const std::string& fileName) const {
        return (writing ? "Cannot write file " : "Cannot create file ") + fileName + ": " + reason;
    }
};

SaveFault CannotCreate(std::string reason) {
    return {false, std::move(reason)};
}

SaveFault CannotWrite(std::string reason) {
    return {true, std::move(reason)};
}

// The reason for a failure in the temporary folder, which is not where the user looks.
std::string InTemporaryFolder(const std::string& reason, const std::string& folder) {
    return reason + " in the temporary folder " + folder;
}

// The library reports its failures on standard error, not to its caller. While one of these is
// alive, whatever is written to file descriptor 2 is kept aside, so that it can be passed on with
// an explanation instead of reaching the user's terminal as it stands.
class StandardErrorCapture {
public:
    StandardErrorCapture() {
        std::fflush(stderr);
        capture_ = memfd_create("kolmaro-workbook-library", MFD_CLOEXEC);
        if (capture_ < 0)
            return;
        saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved_ < 0 || dup2(capture_, 2) < 0) {
            if (saved_ >= 0)
                close(saved_);
            close(capture_);
            capture_ = saved_ = -1;
        }
    }
    ~StandardErrorCapture() { Finish(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Puts standard error back and returns what was written meanwhile (its first 64 kB).
    std::string Finish() {
        std::string text;
        if (capture_ < 0)
            return text;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        text.resize(65536);
        const ssize_t n = pread(capture_, text.data(), text.size(), 0);
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        close(capture_);
        capture_ = saved_ = -1;
        return text;
    }

private:
    int capture_ = -1;
    int saved_ = -1;
};

std::string NativePath(const std::string& fileName) {
    return QFile::encodeName(QString::fromUtf8(fileName.data(), qsizetype(fileName.size())))
        .toStdString();
}

bool SameSheetName(const std::string& a, const std::string& b) {
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// Why a spreadsheet would refuse `name` for a sheet, or "" when it takes it.
std::string SheetNameFault(const std::string& name) {
    if (name.empty())
        return "A sheet name cannot be empty.";
    const QString q = QString::fromUtf8(name);
    if (q.toUtf8().toStdString() != name)
        return "A sheet name must be UTF-8 text.";
    if (q.size() > kMaxSheetNameUnits)
        return "A sheet name has at most 31 characters.";
    if (name.find_first_of("[]:*?/\\") != std::string::npos)
        return "A sheet name cannot contain any of [ ] : * ? / \\.";
    if (name.front() == '\'' || name.back() == '\'')
        return "A sheet name cannot begin or end with an apostrophe.";
    return "";
}

struct CellArea {
    long firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;

    bool Holds(long row, long column) const {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
};

// Reads one cell reference such as "R40" into 0-based column and row; false when it is none.
bool ParseCell(std::string_view text, long& row, long& column) {
    std::size_t i = 0;
    column = 0;
    while (i < text.size() &&
           ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
        column = column * 26 + (AsciiUpper(text[i]) - 'A' + 1);
        if (column > kMaxColumns)
            return false;
        ++i;
    }
    if (i == 0 || i == text.size() || text[i] == '0')
        return false;
    row = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        row = row * 10 + (text[i] - '0');
        if (row > kMaxRows)
            return false;
    }
    --row;
    --column;
    return true;
}

bool ParseArea(const std::string& text, CellArea& area) {
    const auto colon = text.find(':');
    const std::string_view all(text);
    if (!ParseCell(all.substr(0, colon), area.firstRow, area.firstColumn))
        return false;
    if (colon == std::string::npos) {
        area.lastRow = area.firstRow;
        area.lastColumn = area.firstColumn;
        return true;
    }
    return ParseCell(all.substr(colon + 1), area.lastRow, area.lastColumn) &&
           area.firstRow <= area.lastRow && area.firstColumn <= area.lastColumn;
}

struct ServerState {
    XlsxServerOptions options;
    bool quit = false;

    void Report(const std::string& line) const {
        if (options.diagnostics) {
            options.diagnostics(line);
            return;
        }
        const std::string text = "kolmaro: " + line + "\n";
        [[maybe_unused]] const auto written = write(2, text.data(), text.size());
    }
    // Passes on what the library printed, each line saying where it comes from.
    void ReportLibraryText(const std::string& text, const std::string& context) const {
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                Report(context +
                       ", the workbook library reported: " + text.substr(start, end - start));
            start = end + 1;
        }
    }
    void ThrowIfQuit() const {
        if (quit)
            throw EAutomationError("The spreadsheet server has quit.");
    }
};

// One workbook while it is being filled. The library fixes the file name when the workbook is
// created, but the name is known only when it is saved; so the library is given a name in a
// private folder, which SaveAs turns into a link to the temporary file beside the target, or
// leaves the library to write as a file of its own when the target is a stream.
struct BookState {
    std::shared_ptr<ServerState> server;
    std::string temporaryFolder;
    std::string privateFolder;
    std::string libraryPath;
    std::optional<RemoveOnInterrupt> folderKept, libraryFileKept;
    lxw_workbook* book = nullptr;
    struct Sheet {
        std::string name;
        lxw_worksheet* sheet = nullptr;
        long nextRow = 0; // rows are written from top to bottom
        std::vector<CellArea> boldAreas;
    };
    std::deque<Sheet> sheets;
    lxw_format* bold = nullptr; // made when first needed, freed with the workbook
    // Why the workbook can no longer be saved; told when SaveAs is tried.
    SaveFault failure;
    std::string libraryText;
    bool finished = false;

    explicit BookState(std::shared_ptr<ServerState> s) : server(std::move(s)) {
        temporaryFolder = server->options.temporaryFolder.empty()
                              ? QFile::encodeName(QDir::tempPath()).toStdString()
                              : server->options.temporaryFolder;
        RemoveEndedRunFolders(temporaryFolder);
        privateFolder = MakeRunFolder(temporaryFolder);
        if (privateFolder.empty()) {
            Fail(CannotCreate(InTemporaryFolder(SystemError(errno), temporaryFolder)));
            return;
        }
        folderKept.emplace(privateFolder, RemoveOnInterrupt::Kind::Folder);
        libraryPath = privateFolder + "/workbook.xlsx";
        libraryFileKept.emplace(libraryPath, RemoveOnInterrupt::Kind::File);
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        // The library's own temporary files, too, go where an interrupted save removes them.
        options.tmpdir = privateFolder.data();
        options.use_zip64 = LXW_TRUE; // a large report may pass the 4 GB of plain zip
        StandardErrorCapture capture;
        book = workbook_new_opt(libraryPath.c_str(), &options);
        libraryText += capture.Finish();
        if (!book)
            Fail(CannotCreate("the workbook library cannot start a workbook"));
    }
    ~BookState() { Discard(); }
    BookState(const BookState&) = delete;
    BookState& operator=(const BookState&) = delete;

    void Fail(SaveFault why) {
        if (!failure)
            failure = std::move(why);
    }
    void Discard() {
        if (book)
            lxw_workbook_free(book);
        book = nullptr;
        bold = nullptr;
        if (!libraryPath.empty())
            unlink(libraryPath.c_str());
        libraryFileKept.reset();
        if (!privateFolder.empty())
            rmdir(privateFolder.c_str());
        folderKept.reset();
        libraryPath.clear();
        privateFolder.clear();
        finished = true;
    }
    void ThrowIfUnusable() const {
        server->ThrowIfQuit();
        if (finished)
            throw EAutomationError(
                "The workbook is closed: it has been saved, or its save failed.");
    }

    std::string FreeSheetName() const {
        for (std::size_t n = sheets.size() + 1;; ++n) {
            const std::string name = "Sheet" + std::to_string(n);
            bool taken = false;
            for (const auto& s : sheets)
                taken = taken || SameSheetName(s.name, name);
            if (!taken)
                return name;
        }
    }

    // Hands sheets 0 .. index to the library, in order, as the order of adding them is their
    // order in the file; null when the workbook has failed.
    lxw_worksheet* Materialize(std::size_t index) {
        for (std::size_t k = 0; k <= index && !failure; ++k) {
            if (sheets[k].sheet)
                continue;
            StandardErrorCapture capture;
            sheets[k].sheet = workbook_add_worksheet(book, sheets[k].name.c_str());
            libraryText += capture.Finish();
            if (!sheets[k].sheet)
                Fail(CannotWrite("the workbook library cannot add the sheet " + sheets[k].name));
        }
        return failure ? nullptr : sheets[index].sheet;
    }

    // The library's format of bold text; null when the workbook has failed.
    lxw_format* BoldFormat() {
        if (!bold && !failure) {
            bold = workbook_add_format(book);
            if (bold)
                format_set_bold(bold);
            else
                Fail(CannotWrite("the workbook library cannot make a format"));
        }
        return bold;
    }

    // Why rows from `row` on can no longer take a format, or "" when they can.
    std::string WrittenRowsFault(std::size_t index, long row) const {
        if (row >= sheets[index].nextRow)
            return "";
        return "The sheet " + sheets[index].name +
               " is written from top to bottom; its rows down to row " +
               std::to_string(sheets[index].nextRow) + " are already written.";
    }

    // The library assembles each sheet in a temporary file as large as its rows before packing
    // it, and does not notice when that file cannot be written: the workbook would lack rows. So
    // the room is claimed for a moment beforehand: the largest sheet's rows and enough for its
    // head, file-system blocks and the small parts, which are assembled one after another. Where
    // the file system cannot tell, the save goes ahead.
    SaveFault ClaimRoomToClose() const {
        constexpr off_t kRoomForTheRest = 16 * 1024;
        off_t largest = 0;
        for (const auto& s : sheets) {
            struct stat info {};
            if (s.sheet && s.sheet->optimize_tmpfile &&
                fstat(fileno(s.sheet->optimize_tmpfile), &info) == 0)
                largest = std::max(largest, info.st_size);
        }
        const int fd = open(privateFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        const bool claimed = fd >= 0 && fallocate(fd, 0, 0, largest + kRoomForTheRest) == 0;
        const int error = errno;
        if (fd >= 0)
            close(fd);
        if (!claimed && (error == ENOSPC || error == EDQUOT || error == EFBIG))
            return CannotWrite(InTemporaryFolder(SystemError(error), temporaryFolder));
        return {};
    }
};

// A file created beside the target, renamed over it when complete, removed otherwise.
class TemporaryBeside {
public:
    ~TemporaryBeside() {
        if (!path_.empty())
            unlink(path_.c_str());
    }
    // Creates it beside `target`; 0 or the system's error.
    int Create(const std::string& target) {
        const std::string folder = std::filesystem::path(target).parent_path().string();
        RemoveEndedRunFiles(folder.empty() ? "." : folder);
        // Kept before it exists: a signal between its creation and its keeping would leave it.
        path_ = CreateRunFileBeside(target, [this](const std::string& candidate) {
            kept_.reset();
            kept_.emplace(candidate, RemoveOnInterrupt::Kind::File);
        });
        if (path_.empty()) {
            const int error = errno;
            kept_.reset();
            return error;
        }
        return 0;
    }
    const std::string& Path() const { return path_; }
    // Gives the file the permissions of the file it replaces, if any, makes its content
    // durable and renames it over `target`; 0 or the system's error. The permissions come last,
    // as those of a read-only file would keep the content from being written.
    int Commit(const std::string& target, const struct stat* existing) {
        const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        if (existing)
            fchmod(fd, existing->st_mode & 07777);
        const bool synced = fsync(fd) == 0;
        const int syncError = errno;
        close(fd);
        if (!synced)
            return syncError;
        if (rename(path_.c_str(), target.c_str()) != 0)
            return errno;
        path_.clear();
        kept_.reset();
        return 0;
    }

private:
    std::string path_;
    std::optional<RemoveOnInterrupt> kept_;
};

class XlsxRange final : public CellRange {
public:
    XlsxRange(std::shared_ptr<BookState> book, std::size_t sheet, CellArea area,
              std::string reference)
        : book_(std::move(book)), sheet_(sheet), area_(area), reference_(std::move(reference)) {}

    void SetValue(const ValueBlock& block) override {
        book_->ThrowIfUnusable();
        const long rows = area_.lastRow - area_.firstRow + 1;
        const long columns = area_.lastColumn - area_.firstColumn + 1;
        if (block.Rows() != rows || block.Columns() != columns)
            throw EAutomationError("A block of " + std::to_string(block.Rows()) + " x " +
                                   std::to_string(block.Columns()) +
                                   " values does not fit the range " + reference_ + ".");
        auto& sheet = book_->sheets[sheet_];
        if (const std::string fault = book_->WrittenRowsFault(sheet_, area_.firstRow);
            !fault.empty())
            throw EAutomationError(fault);
        lxw_worksheet* target = book_->Materialize(sheet_);
        if (!target)
            return; // the failure is told when the workbook is saved
        StandardErrorCapture capture;
        std::string scratch, text;
        for (long r = 0; r < rows && !book_->failure; ++r) {
            for (long c = 0; c < columns; ++c) {
                WorksheetCellText(block.Text(int(r), int(c), scratch), text);
                const long row = area_.firstRow + r, column = area_.firstColumn + c;
                const lxw_error error = worksheet_write_string(
                    target, lxw_row_t(row), lxw_col_t(column), text.c_str(), Format(row, column));
                if (error != LXW_NO_ERROR) {
                    book_->Fail(CannotWrite(std::string("the workbook library refused a value: ") +
                                            lxw_strerror(error)));
                    break;
                }
            }
        }
        // The library writes the rows to a temporary file without checking that the writes
        // succeed, and a full disk would give a workbook that silently lacks rows. So the last row
        // is pushed out now and the file's error state read while there is still time to refuse.
        if (!book_->failure) {
            lxw_worksheet_write_single_row(target);
            const bool flushed = std::fflush(target->optimize_tmpfile) == 0;
            const std::string why = flushed ? "a write failed" : SystemError(errno);
            if (!flushed || std::ferror(target->optimize_tmpfile))
                book_->Fail(CannotWrite(InTemporaryFolder(why, book_->temporaryFolder)));
        }
        book_->libraryText += capture.Finish();
        sheet.nextRow = area_.lastRow + 1;
    }

    void SetBold() override {
        book_->ThrowIfUnusable();
        // The library writes each cell's format with the cell, so it has to be known first.
        if (const std::string fault = book_->WrittenRowsFault(sheet_, area_.firstRow);
            !fault.empty())
            throw EAutomationError(fault);
        book_->sheets[sheet_].boldAreas.push_back(area_);
    }

    void SetColumnWidth(double characters) override {
        book_->ThrowIfUnusable();
        if (!(characters >= 0 && characters <= kMaxColumnWidth))
            throw EAutomationError("A column is 0 to 255 characters wide.");
        if (lxw_worksheet* target = book_->Materialize(sheet_))
            worksheet_set_column(target, lxw_col_t(area_.firstColumn), lxw_col_t(area_.lastColumn),
                                 characters, nullptr);
    }

private:
    // The format of the cell at `row`, `column` of the sheet; null for the plain one.
    lxw_format* Format(long row, long column) const {
        for (const CellArea& area : book_->sheets[sheet_].boldAreas)
            if (area.Holds(row, column))
                return book_->BoldFormat();
        return nullptr;
    }

    std::shared_ptr<BookState> book_;
    std::size_t sheet_;
    CellArea area_;
    std::string reference_;
};

class XlsxWorksheet final : public Worksheet {
public:
    XlsxWorksheet(std::shared_ptr<BookState> book, std::size_t index)
        : book_(std::move(book)), index_(index) {}

    std::string Name() const override {
        book_->ThrowIfUnusable();
        return book_->sheets[index_].name;
    }
    void SetName(const std::string& name) override {
        book_->ThrowIfUnusable();
        auto& sheet = book_->sheets[index_];
        if (name == sheet.name)
            return;
        if (const std::string fault = SheetNameFault(name); !fault.empty())
            throw EAutomationError(fault);
        for (std::size_t k = 0; k < book_->sheets.size(); ++k)
            if (k != index_ && SameSheetName(book_->sheets[k].name, name))
                throw EAutomationError("The workbook already has a sheet named " +
                                       book_->sheets[k].name + ".");
        if (sheet.sheet)
            throw EAutomationError("A sheet cannot be renamed once it holds values.");
        sheet.name = name;
    }
    std::unique_ptr<CellRange> Range(const std::string& reference) override {
        book_->ThrowIfUnusable();
        CellArea area;
        if (!ParseArea(reference, area))
            throw EAutomationError("\"" + reference + "\" names no range of cells.");
        return std::make_unique<XlsxRange>(book_, index_, area, reference);
    }
    void FreezePanes(const std::string& cell) override {
        book_->ThrowIfUnusable();
        CellArea area;
        if (!ParseArea(cell, area) || area.firstRow != area.lastRow ||
            area.firstColumn != area.lastColumn)
            throw EAutomationError("\"" + cell + "\" names no cell.");
        if (lxw_worksheet* target = book_->Materialize(index_))
            worksheet_freeze_panes(target, lxw_row_t(area.firstRow), lxw_col_t(area.firstColumn));
    }

private:
    std::shared_ptr<BookState> book_;
    std::size_t index_;
};

class XlsxSheets final : public SheetCollection {
public:
    explicit XlsxSheets(std::shared_ptr<BookState> book) : book_(std::move(book)) {}

    int Count() const override {
        book_->ThrowIfUnusable();
        return int(book_->sheets.size());
    }
    std::unique_ptr<Worksheet> Item(int number) override {
        book_->ThrowIfUnusable();
        if (number < 1 || number > int(book_->sheets.size()))
            throw EAutomationError("The workbook has no sheet " + std::to_string(number) + ".");
        return std::make_unique<XlsxWorksheet>(book_, std::size_t(number - 1));
    }
    std::unique_ptr<Worksheet> Add() override {
        book_->ThrowIfUnusable();
        book_->sheets.push_back({book_->FreeSheetName(), nullptr, 0, {}});
        return std::make_unique<XlsxWorksheet>(book_, book_->sheets.size() - 1);
    }

private:
    std::shared_ptr<BookState> book_;
};

class XlsxWorkbook final : public Workbook {
public:
    explicit XlsxWorkbook(std::shared_ptr<BookState> book) : book_(std::move(book)) {}

    std::unique_ptr<SheetCollection> WorkSheets() override {
        book_->ThrowIfUnusable();
        return std::make_unique<XlsxSheets>(book_);
    }
    std::unique_ptr<SheetCollection> Sheets() override { return WorkSheets(); }

    void SaveAs(const std::string& fileName) override {
        book_->ThrowIfUnusable();
        const SaveFault fault = Save(fileName);
        book_->server->ReportLibraryText(book_->libraryText, "saving " + fileName);
        book_->libraryText.clear();
        book_->Discard();
        if (fault)
            throw EAutomationError(fault.Message(fileName));
    }

private:
    // Writes the workbook to `fileName`.
    SaveFault Save(const std::string& fileName) {
        if (book_->failure)
            return book_->failure;
        if (fileName.empty())
            return CannotCreate(SystemError(ENOENT));
        const std::string target = NativePath(fileName);
        const OutputTarget kind = ClassifyOutputTarget(target);
        switch (kind.kind) {
        case OutputTargetKind::Refused:
            return CannotCreate(kind.problem);
        case OutputTargetKind::Stream:
            return SaveIntoStream(target, kind);
        case OutputTargetKind::Replaceable:
            break;
        }
        return SaveReplacing(target);
    }

    // Writes the workbook beside the file and renames it over the file once complete.
    SaveFault SaveReplacing(std::string target) {
        BookState& b = *book_;
        // A link is kept and the file it leads to replaced.
        struct stat info;
        const bool exists = stat(target.c_str(), &info) == 0;
        struct stat linkInfo;
        if (exists && lstat(target.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
            std::error_code error;
            const auto resolved = std::filesystem::canonical(target, error);
            if (!error)
                target = resolved.string();
        }
        if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return CannotCreate(SystemError(errno));

        TemporaryBeside temporary;
        if (const int error = temporary.Create(target))
            return CannotCreate(SystemError(error));
        std::error_code error;
        const auto absolute = std::filesystem::absolute(temporary.Path(), error);
        if (error)
            return CannotCreate(error.message());
        if (symlink(absolute.c_str(), b.libraryPath.c_str()) != 0)
            return CannotCreate(InTemporaryFolder(SystemError(errno), b.temporaryFolder));
        if (SaveFault fault = CloseWorkbook(false))
            return fault;
        if (const int commitError = temporary.Commit(target, exists ? &info : nullptr))
            return CannotWrite(SystemError(commitError));
        return {};
    }

    // Nothing can be renamed over a device, a FIFO or a stream of the process: the workbook is
    // written to a file of the library's own and its bytes copied into the stream.
    SaveFault SaveIntoStream(const std::string& target, const OutputTarget& kind) {
        // Opened as the other formats open it: through this process's own descriptor when the
        // name stands for one, so a log opened to append keeps what it holds.
        const int out = OpenOutputStream(target, kind);
        if (out < 0)
            return CannotCreate(SystemError(errno));
        SaveFault fault = CloseWorkbook(true);
        if (!fault)
            fault = CopyLibraryFile(out);
        if (close(out) != 0 && errno != EINTR && !fault)
            fault = CannotWrite(SystemError(errno));
        return fault;
    }

    // Has the library write the workbook; `inTemporaryFolder` when it writes there.
    SaveFault CloseWorkbook(bool inTemporaryFolder) {
        BookState& b = *book_;
        if (!b.sheets.empty() && !b.Materialize(b.sheets.size() - 1))
            return b.failure;
        if (SaveFault fault = b.ClaimRoomToClose())
            return fault;
        StandardErrorCapture capture;
        errno = 0;
        const lxw_error closed = workbook_close(b.book);
        // The library keeps the system's reason for a failed write in errno.
        const int error = errno;
        b.libraryText += capture.Finish();
        b.book = nullptr;
        if (closed == LXW_NO_ERROR)
            return {};
        const std::string reason = error != 0 ? SystemError(error) : lxw_strerror(closed);
        if (inTemporaryFolder || closed == LXW_ERROR_CREATING_TMPFILE)
            return CannotWrite(InTemporaryFolder(reason, b.temporaryFolder));
        return CannotWrite(reason);
    }

    // Copies the workbook the library wrote into the stream `out`.
    SaveFault CopyLibraryFile(int out) {
        const BookState& b = *book_;
        const int in = open(b.libraryPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return CannotWrite(InTemporaryFolder(SystemError(errno), b.temporaryFolder));
        std::vector<char> buffer(1 << 16);
        SaveFault fault;
        for (;;) {
            const ssize_t n = read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fault = CannotWrite(InTemporaryFolder(SystemError(errno), b.temporaryFolder));
            if (n <= 0)
                break;
            for (ssize_t done = 0; done < n && !fault;) {
                const ssize_t w = write(out, buffer.data() + done, std::size_t(n - done));
                if (w > 0)
                    done += w;
                else if (w == 0 || errno != EINTR)
                    fault = CannotWrite(SystemError(w == 0 ? EIO : errno));
            }
            if (fault)
                break;
        }
        close(in);
        return fault;
    }

    std::shared_ptr<BookState> book_;
};

class XlsxWorkbooks final : public WorkbookCollection {
public:
    explicit XlsxWorkbooks(std::shared_ptr<ServerState> server) : server_(std::move(server)) {}

    std::unique_ptr<Workbook> Add() override {
        server_->ThrowIfQuit();
        auto book = std::make_shared<BookState>(server_);
        books_->push_back(book);
        return std::make_unique<XlsxWorkbook>(std::move(book));
    }

    using BookList = std::vector<std::weak_ptr<BookState>>;
    void SetBookList(std::shared_ptr<BookList> books) { books_ = std::move(books); }

private:
    std::shared_ptr<ServerState> server_;
    std::shared_ptr<BookList> books_;
};

class XlsxApplication final : public Application {
public:
    explicit XlsxApplication(XlsxServerOptions options) : server_(std::make_shared<ServerState>()) {
        server_->options = std::move(options);
    }
    ~XlsxApplication() override { Quit(); }

    std::unique_ptr<WorkbookCollection> WorkBooks() override {
        server_->ThrowIfQuit();
        auto workbooks = std::make_unique<XlsxWorkbooks>(server_);
        workbooks->SetBookList(books_);
        return workbooks;
    }
    void Quit() override {
        if (server_->quit)
            return;
        server_->quit = true;
        for (const auto& weak : *books_)
            if (auto book = weak.lock())
                book->Discard();
        books_->clear();
    }

private:
    std::shared_ptr<ServerState> server_;
    std::shared_ptr<XlsxWorkbooks::BookList> books_ = std::make_shared<XlsxWorkbooks::BookList>();
};

} // namespace

std::unique_ptr<Application> StartXlsxServer(XlsxServerOptions options) {
    return std::make_unique<XlsxApplication>(std::move(options));
}

} // namespace kolmaro::automation
