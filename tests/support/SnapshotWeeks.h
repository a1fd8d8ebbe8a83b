#pragma once
// Two directory files of one domain a week apart, for the snapshots of one week compared with
// the report of the next.

namespace kolmaro::test {

// Last week: alice, bob, carol and erin in Staff; alice also in Admins.
inline constexpr const char* kLastWeek = R"({"domains": [{
  "name": "CORP", "controller": "DC1",
  "users": [
    {"name": "alice", "user_id": 1103, "password_age": {"days": 40}, "full_name": "Alice Brown"},
    {"name": "bob", "user_id": 1104, "password_age": {"days": 10}},
    {"name": "carol", "user_id": 1105, "bad_pw_count": 1},
    {"name": "dave", "user_id": 1106},
    {"name": "erin", "user_id": 1107}
  ],
  "groups": [
    {"name": "Staff", "members": ["alice", "bob", "carol", "erin"]},
    {"name": "Admins", "members": ["alice"]},
    {"name": "Finance", "members": ["dave"]}
  ]}]})";

// This week, in Staff: alice is alice.brown with a new password, bob is disabled and an Admin,
// carol is locked out, dave joined and erin left. Carol's bad passwords, kept by each controller,
// moved.
inline constexpr const char* kThisWeek = R"({"domains": [{
  "name": "CORP", "controller": "DC1",
  "users": [
    {"name": "alice.brown", "user_id": 1103, "password_age": {"days": 1},
     "full_name": "Alice Brown"},
    {"name": "bob", "user_id": 1104, "password_age": {"days": 10}, "disabled": true},
    {"name": "carol", "user_id": 1105, "locked_out": true, "bad_pw_count": 5},
    {"name": "dave", "user_id": 1106},
    {"name": "erin", "user_id": 1107}
  ],
  "groups": [
    {"name": "Staff", "members": ["alice.brown", "bob", "carol", "dave"]},
    {"name": "Admins", "members": ["alice.brown", "bob"]},
    {"name": "Finance", "members": ["dave"]}
  ]}]})";

} // namespace kolmaro::test
