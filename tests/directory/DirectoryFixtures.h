#pragma once
// A small domain with one account of each kind the report tells apart, and the fakes a report
// run writes to.
#include <functional>
#include <string>
#include <vector>

#include "base/CursorControl.h"
#include "base/LocalTime.h"
#include "directory/UserReport.h"
#include "sample/SampleDirectory.h"

namespace kolmaro::testing {

inline constexpr std::uint32_t kDay = 86400;

inline UserInfo3 User(std::string name) {
    UserInfo3 u;
    u.name = std::move(name);
    u.priv = 1;
    u.flags = 0x201;
    return u;
}

// CORP with controller \\DC1, found by the local computer; server FS1 with its own accounts.
inline SampleDirectory SmallDirectory() {
    SampleDirectory d;
    d.AddDomain("CORP", "\\\\DC1");
    d.AddServer("FS1");
    d.AddTrust("FS1", "CORP");
    d.SetLocalComputer(std::nullopt, std::vector<std::string>{"CORP"});

    UserInfo3 locked = User("locked");
    locked.flags |= UF_LOCKOUT;
    locked.bad_pw_count = 5;
    UserInfo3 disabled = User("disabled");
    disabled.flags |= UF_ACCOUNTDISABLE;
    disabled.bad_pw_count = 3;
    UserInfo3 fresh = User("fresh"); // password set an hour ago
    fresh.password_age = 3600;
    fresh.bad_pw_count = 2;
    UserInfo3 almost = User("almost"); // 30 days and 23 hours
    almost.password_age = 30 * kDay + 23 * 3600;
    UserInfo3 old = User("old");
    old.password_age = 31 * kDay;
    for (UserInfo3* u : {&locked, &disabled, &fresh, &almost, &old})
        d.AddUser("CORP", *u);
    d.AddUser("CORP", User("WS01$"));

    d.AddGroup("CORP", "Five");
    for (const char* n : {"locked", "disabled", "fresh", "almost", "old"})
        d.AddGroupMember("CORP", "Five", n);
    d.AddGroup("CORP", "Machines");
    d.AddGroupMember("CORP", "Machines", "fresh");
    d.AddGroupMember("CORP", "Machines", "WS01$");
    d.AddGroup("CORP", "Empty");
    d.AddGroup("CORP", "Sales");
    d.AddGroupMember("CORP", "Sales", "old");
    d.AddLocalGroup("CORP", "Printers");
    d.AddLocalGroupMember("CORP", "Printers", "old");

    d.AddUser("FS1", User("scanner"));
    d.AddUser("FS1", User("backup"));
    d.AddLocalGroup("FS1", "Share Editors");
    for (const char* m : {"scanner", "CORP\\old", "Everyone", "backup"})
        d.AddLocalGroupMember("FS1", "Share Editors", m);
    d.AddLocalGroup("FS1", "Readers");
    d.AddLocalGroupMember("FS1", "Readers", "CORP\\old");
    d.AddLocalGroupMember("FS1", "Readers", "Everyone");
    d.AddLocalGroup("FS1", "Legacy");
    d.AddLocalGroupMember("FS1", "Legacy", "backup");
    d.AddLocalGroupMember("FS1", "Legacy", "S-1-5-21-9-9-9-1199");
    return d;
}

class CountingCursor final : public CursorControl {
public:
    void SetHourglass() override {
        busy = true;
        ++hourglasses;
    }
    void SetArrow() override { busy = false; }
    bool busy = false;
    int hourglasses = 0;
};

// Records what a run shows; ProcessEvents can run a callback, as a window message would.
class RecordingHost final : public ReportHost {
public:
    void SetStatusText(const std::string& text) override { status = text; }
    void SetStatusDetail(const std::string& text, bool warns) override {
        detail = text;
        warning = warns;
    }
    void SetCaption(const std::string& text) override {
        caption = text;
        captions.push_back(text);
    }
    void ProcessEvents() override {
        ++pumps;
        if (onPump)
            onPump();
    }
    std::string status = "Ready";
    std::string detail;
    bool warning = false;
    std::string caption = "Domain Kolmaro";
    std::vector<std::string> captions;
    int pumps = 0;
    std::function<void()> onPump;
};

} // namespace kolmaro::testing
