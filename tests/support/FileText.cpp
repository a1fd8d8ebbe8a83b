#include "support/FileText.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kolmaro::test {

std::string ReadFileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

void WriteFileText(const QString& path, const std::string& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
}

std::string WriteFileIn(const QTemporaryDir& dir, const QString& name, const std::string& text) {
    const QString path = dir.filePath(name);
    WriteFileText(path, text);
    return path.toStdString();
}

} // namespace kolmaro::test
