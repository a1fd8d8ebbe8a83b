#include "support/WorkbookReaders.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace kolmaro::test {

namespace {

// Debian's interpreter: the first python3 on PATH may be another one without Debian's modules.
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kScript = QStringLiteral(KOLMARO_READ_WORKBOOK_SCRIPT);
constexpr int kTimeoutMs = 15 * 60 * 1000;

// Runs a program; its standard output, or the failure in `error`.
QByteArray Run(const QString& program, const QStringList& args, std::string& error) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(kTimeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        error = (program + " " + args.join(' ') + " failed: " + p.errorString() + "\n" +
                 QString::fromUtf8(p.readAllStandardError()))
                    .toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

WorkbookContent Parse(const QByteArray& json, std::string error) {
    WorkbookContent content;
    content.error = std::move(error);
    if (!content.error.empty())
        return content;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        content.error = "the reader's output is no JSON: " + parseError.errorString().toStdString();
        return content;
    }
    for (const auto& sheetValue : doc.object().value("sheets").toArray()) {
        const QJsonObject sheet = sheetValue.toObject();
        SheetContent s;
        s.name = sheet.value("name").toString().toStdString();
        for (const auto& rowValue : sheet.value("rows").toArray()) {
            std::vector<std::string> row;
            for (const auto& cell : rowValue.toArray())
                row.push_back(cell.toString().toStdString());
            s.rows.push_back(std::move(row));
        }
        for (const auto& type : sheet.value("types").toArray())
            s.cellTypes.insert(type.toString().toStdString());
        content.sheets.push_back(std::move(s));
    }
    return content;
}

} // namespace

WorkbookContent ReadWithOpenpyxl(const std::string& path) {
    std::string error;
    const QByteArray out =
        Run(kPython, {kScript, QStringLiteral("openpyxl"), QString::fromStdString(path)}, error);
    return Parse(out, error);
}

WorkbookLayout ReadLayoutWithOpenpyxl(const std::string& path) {
    WorkbookLayout layout;
    const QByteArray out = Run(
        kPython, {kScript, QStringLiteral("layout"), QString::fromStdString(path)}, layout.error);
    if (!layout.error.empty())
        return layout;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        layout.error = "the reader's output is no JSON: " + parseError.errorString().toStdString();
        return layout;
    }
    for (const auto& sheetValue : doc.object().value("sheets").toArray()) {
        const QJsonObject sheet = sheetValue.toObject();
        SheetLayout s;
        s.name = sheet.value("name").toString().toStdString();
        s.frozenAt = sheet.value("freeze").toString().toStdString();
        const QJsonObject widths = sheet.value("widths").toObject();
        for (auto w = widths.begin(); w != widths.end(); ++w)
            s.columnWidths[w.key().toStdString()] = w.value().toDouble();
        for (const auto& cell : sheet.value("bold").toArray())
            s.boldCells.insert(cell.toString().toStdString());
        layout.sheets.push_back(std::move(s));
    }
    return layout;
}

WorkbookContent ReadWithLibreOffice(const std::string& path) {
    QTemporaryDir work;
    const QString profile = work.filePath(QStringLiteral("profile"));
    const QString out = work.filePath(QStringLiteral("csv"));
    QDir().mkpath(out);
    // Field separator, text quote, UTF-8, from row 1, no column formats, default language,
    // quoted fields as text, no special numbers, contents as stored, no formulas, spaces kept,
    // and -1: every sheet into its own file named after it.
    const QString filter = QStringLiteral(
        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false,false,false,false,-1");
    std::string error;
    // A profile of its own, so that runs in parallel do not wait for each other's lock.
    Run(QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
         QStringLiteral("--headless"), QStringLiteral("--norestore"),
         QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), out,
         QString::fromStdString(path)},
        error);
    if (!error.empty())
        return Parse({}, error);
    const QByteArray json = Run(kPython,
                                {kScript, QStringLiteral("csv"), out,
                                 QFileInfo(QString::fromStdString(path)).completeBaseName()},
                                error);
    return Parse(json, error);
}

TextRows Trimmed(TextRows rows) {
    for (auto& row : rows)
        while (!row.empty() && row.back().empty())
            row.pop_back();
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

} // namespace kolmaro::test
