// The Samba backend's user-record times: 64-bit server times to the platform's unsigned 32-bit
// fields, with each field's "never".
#include "samba/NtTimeFields.h"
#include "netapi/NetApi.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace kolmaro;

namespace {

constexpr std::uint64_t Nt(std::uint64_t unixSeconds) {
    return (unixSeconds + 11'644'473'600ull) * 10'000'000ull;
}

constexpr std::uint64_t kNtNever = 0x7FFF'FFFF'FFFF'FFFFull;
constexpr std::uint64_t kSambaNever = Nt(2'085'923'199); // 2036-02-06 15:06:39 UTC

TEST(NtTimeFields, FieldsHoldDatesPast2038AndKeepTheirNever) {
    struct Case {
        std::uint64_t nt;
        std::uint32_t logon, logoff, expires;
    };
    const Case cases[] = {
        {0, 0, 0, TIMEQ_FOREVER},
        {Nt(0), 0, 0, 0},
        {Nt(0) - 1, 0, 0, 0}, // before 1970
        {Nt(1'700'000'000) + 9'999'999, 1'700'000'000, 1'700'000'000, 1'700'000'000},
        {Nt(0x7FFFFFFF), 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu},
        {Nt(0x80000000u), 0x80000000u, 0x80000000u, 0x80000000u},
        {Nt(2'219'054'400), 2'219'054'400u, 2'219'054'400u, 2'219'054'400u}, // 2040-04-26
        {Nt(0xFFFFFFFEu), 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFEu},
        {Nt(0x1'0000'0000ull), TIMEQ_FOREVER, TIMEQ_FOREVER, TIMEQ_FOREVER}, // past 2106
        {kSambaNever, 0, TIMEQ_FOREVER, TIMEQ_FOREVER},
        {kNtNever, 0, TIMEQ_FOREVER, TIMEQ_FOREVER},
        {~0ull, 0, TIMEQ_FOREVER, TIMEQ_FOREVER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nt);
        EXPECT_EQ(LastLogonField(c.nt), c.logon);
        EXPECT_EQ(LastLogoffField(c.nt), c.logoff);
        EXPECT_EQ(AccountExpiresField(c.nt), c.expires);
    }
}

} // namespace
