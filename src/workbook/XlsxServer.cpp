#include "workbook/XlsxServer.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <vector>

#include "base/AsciiCase.h"
#include "workbook/WorksheetCellText.h"

namespace kolmaro::automation {

namespace {

constexpr long kMaxRows = 1048576;
constexpr long kMaxColumns = 16384;
constexpr int kMaxSheetNameUnits = 31;

std::string SystemError(int error) {
    return std::strerror(error);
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
// private folder, which SaveAs turns into a link to the temporary file beside the target.
struct BookState {
    std::shared_ptr<ServerState> server;
    std::string temporaryFolder;
    std::string privateFolder;
    std::string libraryPath;
    lxw_workbook* book = nullptr;
    struct Sheet {
        std::string name;
        lxw_worksheet* sheet = nullptr;
        long nextRow = 0; // rows are written from top to bottom
    };
    std::deque<Sheet> sheets;
    // Why the workbook can no longer be saved; told when SaveAs is tried.
    std::string failure;
    std::string libraryText;
    bool finished = false;

    explicit BookState(std::shared_ptr<ServerState> s) : server(std::move(s)) {
        temporaryFolder = server->options.temporaryFolder.empty()
                              ? QFile::encodeName(QDir::tempPath()).toStdString()
                              : server->options.temporaryFolder;
        std::string pattern = temporaryFolder + "/kolmaro-workbook-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            Fail("cannot make a folder in " + temporaryFolder + ": " + SystemError(errno));
            return;
        }
        privateFolder = pattern;
        libraryPath = privateFolder + "/workbook.xlsx";
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = temporaryFolder.data();
        options.use_zip64 = LXW_TRUE; // a large report may pass the 4 GB of plain zip
        StandardErrorCapture capture;
        book = workbook_new_opt(libraryPath.c_str(), &options);
        libraryText += capture.Finish();
        if (!book)
            Fail("the workbook library cannot start a workbook");
    }
    ~BookState() { Discard(); }
    BookState(const BookState&) = delete;
    BookState& operator=(const BookState&) = delete;

    void Fail(const std::string& why) {
        if (failure.empty())
            failure = why;
    }
    void Discard() {
        if (book)
            lxw_workbook_free(book);
        book = nullptr;
        if (!libraryPath.empty())
            unlink(libraryPath.c_str());
        if (!privateFolder.empty())
            rmdir(privateFolder.c_str());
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
        for (std::size_t k = 0; k <= index && failure.empty(); ++k) {
            if (sheets[k].sheet)
                continue;
            StandardErrorCapture capture;
            sheets[k].sheet = workbook_add_worksheet(book, sheets[k].name.c_str());
            libraryText += capture.Finish();
            if (!sheets[k].sheet)
                Fail("the workbook library cannot add the sheet " + sheets[k].name);
        }
        return failure.empty() ? sheets[index].sheet : nullptr;
    }
};

// A file created beside the target, renamed over it when complete, removed otherwise.
class TemporaryBeside {
public:
    ~TemporaryBeside() {
        if (!path_.empty())
            unlink(path_.c_str());
    }
    // Creates it beside `target` with the permissions a new file gets; "" or why not.
    std::string Create(const std::string& target) {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%06llx",
                          static_cast<unsigned long long>(random() & 0xFFFFFF));
            const std::string candidate = target + suffix;
            // 0666 lets the process's umask decide, as for any file the program creates.
            const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return SystemError(errno);
            }
            path_ = candidate;
            close(fd);
            return "";
        }
        return "no free name for a temporary file";
    }
    const std::string& Path() const { return path_; }
    // Gives the file the permissions of the file it replaces, if any, makes its content
    // durable and renames it over `target`; "" or why not. The permissions come last, as those
    // of a read-only file would keep the content from being written.
    std::string Commit(const std::string& target, const struct stat* existing) {
        const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return SystemError(errno);
        if (existing)
            fchmod(fd, existing->st_mode & 07777);
        const bool synced = fsync(fd) == 0;
        const int syncError = errno;
        close(fd);
        if (!synced)
            return SystemError(syncError);
        if (rename(path_.c_str(), target.c_str()) != 0)
            return SystemError(errno);
        path_.clear();
        return "";
    }

private:
    std::string path_;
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
        if (area_.firstRow < sheet.nextRow)
            throw EAutomationError("The sheet " + sheet.name +
                                   " is written from top to bottom; its rows down to row " +
                                   std::to_string(sheet.nextRow) + " are already written.");
        lxw_worksheet* target = book_->Materialize(sheet_);
        if (!target)
            return; // the failure is told when the workbook is saved
        StandardErrorCapture capture;
        std::string scratch, text;
        for (long r = 0; r < rows && book_->failure.empty(); ++r) {
            for (long c = 0; c < columns; ++c) {
                WorksheetCellText(block.Text(int(r), int(c), scratch), text);
                const lxw_error error =
                    worksheet_write_string(target, lxw_row_t(area_.firstRow + r),
                                           lxw_col_t(area_.firstColumn + c), text.c_str(), nullptr);
                if (error != LXW_NO_ERROR) {
                    book_->Fail(std::string("the workbook library refused a value: ") +
                                lxw_strerror(error));
                    break;
                }
            }
        }
        // The library writes the rows to a temporary file without checking that the writes
        // succeed, and a full disk would give a workbook that silently lacks rows. So the last row
        // is pushed out now and the file's error state read while there is still time to refuse.
        if (book_->failure.empty()) {
            lxw_worksheet_write_single_row(target);
            const std::string where = "cannot keep the sheet's rows in " + book_->temporaryFolder;
            if (std::fflush(target->optimize_tmpfile) != 0)
                book_->Fail(where + ": " + SystemError(errno));
            else if (std::ferror(target->optimize_tmpfile))
                book_->Fail(where + ": a write failed");
        }
        book_->libraryText += capture.Finish();
        sheet.nextRow = area_.lastRow + 1;
    }

private:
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
        book_->sheets.push_back({book_->FreeSheetName(), nullptr, 0});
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
        const std::string why = Save(fileName);
        const ServerState& server = *book_->server;
        if (!why.empty())
            server.Report("cannot create file " + fileName + ": " + why);
        server.ReportLibraryText(book_->libraryText, "saving " + fileName);
        book_->libraryText.clear();
        if (why.empty())
            return;
        book_->Discard();
        throw EAutomationError("Cannot create file " + fileName);
    }

private:
    // Writes the workbook to `fileName`; "" or why it failed.
    std::string Save(const std::string& fileName) {
        BookState& b = *book_;
        if (!b.failure.empty())
            return b.failure;
        if (fileName.empty())
            return "no file name";
        std::string target = NativePath(fileName);
        // A link is kept and the file it leads to replaced.
        struct stat info;
        bool exists = stat(target.c_str(), &info) == 0;
        struct stat linkInfo;
        if (exists && lstat(target.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
            std::error_code error;
            const auto resolved = std::filesystem::canonical(target, error);
            if (!error)
                target = resolved.string();
        }
        if (exists && S_ISDIR(info.st_mode))
            return "it is a folder";
        if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return "the file cannot be written: " + SystemError(errno);

        TemporaryBeside temporary;
        if (std::string fault = temporary.Create(target); !fault.empty())
            return fault;
        std::error_code error;
        const auto absolute = std::filesystem::absolute(temporary.Path(), error);
        if (error)
            return error.message();
        if (symlink(absolute.c_str(), b.libraryPath.c_str()) != 0)
            return "cannot link " + b.libraryPath + ": " + SystemError(errno);
        if (!b.sheets.empty() && !b.Materialize(b.sheets.size() - 1))
            return b.failure;
        StandardErrorCapture capture;
        const lxw_error closed = workbook_close(b.book);
        b.libraryText += capture.Finish();
        b.book = nullptr;
        if (closed != LXW_NO_ERROR)
            return lxw_strerror(closed);
        if (std::string fault = temporary.Commit(target, exists ? &info : nullptr); !fault.empty())
            return fault;
        b.Discard();
        return "";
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
