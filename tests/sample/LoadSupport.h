#pragma once
// What the sample directory's loading tests share: the error a text gives, and a time zone set
// for a while.
#include "base/LocalTime.h"
#include "sample/SampleDirectory.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kolmaro::test {

// The loader's message for `json`, read as "broken.json", or "(loaded)".
inline std::string LoadError(const std::string& json) {
    try {
        SampleDirectory::FromJson(QByteArray::fromStdString(json), "broken.json");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(loaded)";
}

// TZ set to `tz` until the end of the scope.
struct TzScope {
    explicit TzScope(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            saved = old;
        setenv("TZ", tz, 1);
        ReloadTimeZone();
    }
    ~TzScope() {
        if (saved.empty())
            unsetenv("TZ");
        else
            setenv("TZ", saved.c_str(), 1);
        ReloadTimeZone();
    }
    std::string saved;
};

} // namespace kolmaro::test
