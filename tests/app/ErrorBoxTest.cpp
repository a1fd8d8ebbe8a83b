// What the error box of a failed command says, by what the command threw.
#include <QMessageBox>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/ErrorBox.h"
#include "support/MessageBoxWatcher.h"

using namespace kolmaro;

namespace {

TEST(ErrorBox, ACommandThatFailedSaysWhy) {
    const struct {
        const char* name;
        std::function<void()> command;
        std::string text;
    } cases[] = {
        {"an error of the program's", [] { throw std::runtime_error("Access is denied"); },
         "Access is denied."},
        {"out of memory", [] { throw std::bad_alloc(); }, "Not enough memory."},
        {"an array too large to have", [] { throw std::bad_array_new_length(); },
         "Not enough memory."},
        {"no memory for a thread",
         [] {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         },
         "Not enough memory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MessageBoxWatcher box;
        RunHandler(nullptr, c.command);
        EXPECT_EQ(box.Text(), c.text);
        EXPECT_EQ(box.Icon(), QMessageBox::Critical);
    }
}

} // namespace
