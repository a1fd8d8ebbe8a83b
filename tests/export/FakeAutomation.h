#pragma once
// A spreadsheet server that records every call made on it, for tests of the code that drives it.
#include <memory>
#include <string>
#include <vector>

#include "base/CursorControl.h"
#include "workbook/Automation.h"

namespace kolmaro::testing {

// The calls in order, as "Object.Member" with their arguments, releases of references
// as "release Object", and the cursor as "cursor hourglass" / "cursor arrow".
struct AutomationLog {
    std::vector<std::string> calls;
    // The block of the last range assignment, row by row.
    std::vector<std::vector<std::string>> block;
    // References handed out and not yet released.
    int liveReferences = 0;
    // The names of the sheets a new workbook starts with.
    std::vector<std::string> newWorkbookSheets;
    // The beginning of a call ("Workbook.SaveAs", ...) that fails with the server's text "the
    // server failed"; "start" and "start throws" make the server fail to start.
    std::string failingCall;

    void Call(const std::string& what) {
        calls.push_back(what);
        if (!failingCall.empty() && what.rfind(failingCall, 0) == 0)
            throw automation::EAutomationError("the server failed");
    }
};

class RecordingCursor final : public CursorControl {
public:
    explicit RecordingCursor(AutomationLog& log) : log_(log) {}
    void SetHourglass() override { log_.calls.push_back("cursor hourglass"); }
    void SetArrow() override { log_.calls.push_back("cursor arrow"); }

private:
    AutomationLog& log_;
};

namespace fake {

// Counts itself among the live references while it exists.
class Reference {
public:
    Reference(AutomationLog& log, std::string kind) : log_(log), kind_(std::move(kind)) {
        ++log_.liveReferences;
    }
    virtual ~Reference() {
        --log_.liveReferences;
        log_.calls.push_back("release " + kind_);
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

protected:
    AutomationLog& log_;
    std::string kind_;
};

struct Book {
    std::vector<std::string> sheets;
};

class Range final : public automation::CellRange, Reference {
public:
    explicit Range(AutomationLog& log) : Reference(log, "Range") {}
    void SetValue(const automation::ValueBlock& block) override {
        log_.Call("Range.Value := " + std::to_string(block.Rows()) + "x" +
                  std::to_string(block.Columns()));
        log_.block.clear();
        std::string scratch;
        for (int r = 0; r < block.Rows(); ++r) {
            log_.block.emplace_back();
            for (int c = 0; c < block.Columns(); ++c)
                log_.block.back().emplace_back(block.Text(r, c, scratch));
        }
    }
    void SetBold() override { log_.Call("Range.Font.Bold := true"); }
    void SetColumnWidth(double characters) override {
        log_.Call("Range.ColumnWidth := " + std::to_string(static_cast<int>(characters)));
    }
};

class Sheet final : public automation::Worksheet, Reference {
public:
    Sheet(AutomationLog& log, std::shared_ptr<Book> book, std::size_t index)
        : Reference(log, "Worksheet"), book_(std::move(book)), index_(index) {}
    std::string Name() const override {
        log_.Call(Prefix() + "Name");
        return book_->sheets[index_];
    }
    void SetName(const std::string& name) override {
        log_.Call(Prefix() + "Name := " + name);
        book_->sheets[index_] = name;
    }
    std::unique_ptr<automation::CellRange> Range(const std::string& reference) override {
        log_.Call(Prefix() + "Range " + reference);
        return std::make_unique<fake::Range>(log_);
    }
    void FreezePanes(const std::string& cell) override {
        log_.Call(Prefix() + "FreezePanes " + cell);
    }

private:
    // Calls on a sheet name it by its number: "Sheet 2.Name".
    std::string Prefix() const { return "Sheet " + std::to_string(index_ + 1) + "."; }

    std::shared_ptr<Book> book_;
    std::size_t index_;
};

class Sheets final : public automation::SheetCollection, Reference {
public:
    Sheets(AutomationLog& log, std::shared_ptr<Book> book, std::string kind)
        : Reference(log, kind), book_(std::move(book)) {}
    int Count() const override {
        log_.Call(kind_ + ".Count");
        return static_cast<int>(book_->sheets.size());
    }
    std::unique_ptr<automation::Worksheet> Item(int number) override {
        log_.Call(kind_ + "[" + std::to_string(number) + "]");
        return std::make_unique<Sheet>(log_, book_, static_cast<std::size_t>(number - 1));
    }
    std::unique_ptr<automation::Worksheet> Add() override {
        log_.Call(kind_ + ".Add");
        book_->sheets.push_back("Sheet" + std::to_string(book_->sheets.size() + 1));
        return std::make_unique<Sheet>(log_, book_, book_->sheets.size() - 1);
    }

private:
    std::shared_ptr<Book> book_;
};

class Workbook final : public automation::Workbook, Reference {
public:
    explicit Workbook(AutomationLog& log)
        : Reference(log, "Workbook"), book_(std::make_shared<Book>()) {
        book_->sheets = log.newWorkbookSheets;
    }
    std::unique_ptr<automation::SheetCollection> WorkSheets() override {
        log_.Call("Workbook.WorkSheets");
        return std::make_unique<fake::Sheets>(log_, book_, "WorkSheets");
    }
    std::unique_ptr<automation::SheetCollection> Sheets() override {
        log_.Call("Workbook.Sheets");
        return std::make_unique<fake::Sheets>(log_, book_, "Sheets");
    }
    void SaveAs(const std::string& fileName) override { log_.Call("Workbook.SaveAs " + fileName); }

private:
    std::shared_ptr<Book> book_;
};

class Workbooks final : public automation::WorkbookCollection, Reference {
public:
    explicit Workbooks(AutomationLog& log) : Reference(log, "WorkBooks") {}
    std::unique_ptr<automation::Workbook> Add() override {
        log_.Call("WorkBooks.Add");
        return std::make_unique<fake::Workbook>(log_);
    }
};

class Application final : public automation::Application, Reference {
public:
    explicit Application(AutomationLog& log) : Reference(log, "Application") {}
    std::unique_ptr<automation::WorkbookCollection> WorkBooks() override {
        log_.Call("Application.WorkBooks");
        return std::make_unique<Workbooks>(log_);
    }
    void Quit() override { log_.Call("Application.Quit"); }
};

} // namespace fake

// A starter of the recording server; with `failingCall` "start" no server starts.
inline automation::ServerStarter RecordingServer(AutomationLog& log) {
    return [&log](const std::string& progId) -> std::unique_ptr<automation::Application> {
        log.calls.push_back("start " + progId);
        if (log.failingCall == "start")
            return nullptr;
        if (log.failingCall == "start throws")
            throw automation::EAutomationError("class not registered");
        return std::make_unique<fake::Application>(log);
    };
}

} // namespace kolmaro::testing
