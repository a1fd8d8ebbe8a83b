#include "support/AddressSpace.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace kolmaro::test {

bool AddressSpaceLimitsWork() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}

void StartWithAddressSpace(QProcess& process, const QString& program, const QStringList& args,
                           qint64 bytes) {
    process.setChildProcessModifier([bytes] {
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        setrlimit(RLIMIT_AS, &limit);
    });
    process.start(program, args);
    process.closeWriteChannel();
}

std::vector<qint64> AddressSpaceSteps(qint64 from) {
    std::vector<qint64> steps;
    for (qint64 bytes = from; bytes <= (qint64(8) << 30); bytes += bytes / 4)
        steps.push_back(bytes);
    return steps;
}

qint64 SmallestAddressSpaceFor(const QString& program, const QStringList& args) {
    for (const qint64 bytes : AddressSpaceSteps(qint64(64) << 20)) {
        QProcess process;
        StartWithAddressSpace(process, program, args, bytes);
        if (!process.waitForFinished(60000)) {
            ADD_FAILURE() << "still running with " << bytes << " bytes";
            process.kill();
            process.waitForFinished();
            return bytes;
        }
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return bytes;
    }
    ADD_FAILURE() << "8 GB are not enough";
    return qint64(8) << 30;
}

} // namespace kolmaro::test
