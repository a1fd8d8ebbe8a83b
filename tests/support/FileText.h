#pragma once
// Whole files read and written by the tests, byte for byte.
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace kolmaro::test {

// The file's bytes, or "<missing>" when it cannot be read.
std::string ReadFileText(const QString& path);

// Writes `text` as the whole file; a file that cannot be written fails the test.
void WriteFileText(const QString& path, const std::string& text);

// Writes `text` as the file `name` in `dir`; its path.
std::string WriteFileIn(const QTemporaryDir& dir, const QString& name, const std::string& text);

} // namespace kolmaro::test
