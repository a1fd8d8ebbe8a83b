#pragma once
#include <functional>
#include <memory>
#include <string>

#include "workbook/Automation.h"

namespace kolmaro::automation {

struct XlsxServerOptions {
    // Where the server keeps the workbook's data until it is saved; empty: the user's temporary
    // folder ($TMPDIR, else /tmp).
    std::string temporaryFolder;
    // Receives, line by line, whatever the workbook library printed while it saved; unset: the
    // lines go to standard error, each marked as the program's.
    std::function<void(const std::string& line)> diagnostics;
};

// The in-process spreadsheet server. Its workbooks are Office Open XML files (.xlsx) in which
// every value is a string cell, so nothing is read as a number, date or formula; they are written
// from top to bottom in constant memory. A new workbook has no sheet until one is added. SaveAs
// writes a temporary file in the target's folder and renames it over the target, so a failed
// save leaves an existing file as it was; into a device, a FIFO or a stream such as /dev/stdout
// it copies the finished workbook. A failed save reads "Cannot create file NAME: REASON" when
// the file cannot be made there and "Cannot write file NAME: REASON" when its content cannot be
// written. Its temporary files are gone after the save whatever happens, also when a signal ends
// the process; those of a process killed outright are removed by the next save.
std::unique_ptr<Application> StartXlsxServer(XlsxServerOptions options = {});

} // namespace kolmaro::automation
