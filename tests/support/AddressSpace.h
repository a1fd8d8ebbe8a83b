#pragma once
// The built program run with less memory than it asks for: its address space limited, as
// `prlimit --as` and `ulimit -v` limit it.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

namespace kolmaro::test {

// Whether a limited address space can be tested: not under AddressSanitizer, whose shadow memory
// alone takes more than any limit.
bool AddressSpaceLimitsWork();

// Starts `program` with `args` and an address space of `bytes`.
void StartWithAddressSpace(QProcess& process, const QString& program, const QStringList& args,
                           qint64 bytes);

// The limits to try, from `from` up to 8 GB, each a quarter above the one before.
std::vector<qint64> AddressSpaceSteps(qint64 from);

// The smallest of AddressSpaceSteps(64 MB) with which `program args` ends with status 0: what
// it needs to start, and a little more for the run. Fails the test when none is enough.
qint64 SmallestAddressSpaceFor(const QString& program, const QStringList& args);

} // namespace kolmaro::test
