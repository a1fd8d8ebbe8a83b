// `kolmaro report --output` onto what is no regular file, run as a user runs it: a device, a FIFO
// and the program's own streams get the bytes a file gets and stay what they are; a name that can
// take no report is refused before the run; a full device, a full disk and a file-size limit fail
// with the system's reason and leave no file behind.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FifoReader.h"

namespace {

struct Outcome {
    int status = -1; // -1: ended by a signal
    QByteArray out;
    QByteArray err;
};

// The Staff report of the sample domain in `format`, with `more` arguments.
Outcome RunReport(const QString& format, const QStringList& more,
                  const std::function<void(QProcess&)>& setUp = {}) {
    QProcess p;
    if (setUp)
        setUp(p);
    p.start(QStringLiteral(KOLMARO_EXECUTABLE),
            QStringList{"report", "--sample", "--domain", "CORP", "--group", "Staff", "--format",
                        format} +
                more);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Two printings of one report differ in their creation time only.
// A workbook's members, its creation and change times left out, as a reader sees them.
QByteArray WorkbookMembers(const QByteArray& bytes) {
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import io, re, sys, zipfile\n"
                  "z = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read()))\n"
                  "for i in z.infolist():\n"
                  "    d = z.read(i.filename)\n"
                  "    if i.filename == 'docProps/core.xml':\n"
                  "        d = re.sub(rb'W3CDTF\">[^<]*<', b'W3CDTF\"><', d)\n"
                  "    sys.stdout.buffer.write(i.filename.encode() + b'\\0' + d + b'\\0')\n"});
    python.write(bytes);
    python.closeWriteChannel();
    python.waitForFinished(60'000);
    // Unread, two workbooks differ in their times and fail the comparison.
    return python.exitCode() == 0 ? python.readAllStandardOutput() : bytes;
}

QByteArray Comparable(QByteArray bytes, const QString& format) {
    if (format == "xlsx")
        return WorkbookMembers(bytes);
    if (format != "pdf")
        return bytes;
    const qsizetype at = bytes.indexOf("/CreationDate (D:");
    if (at >= 0)
        bytes.remove(at, bytes.indexOf(')', at) + 1 - at);
    return bytes;
}

QStringList Entries(const QString& path) {
    return QDir(path).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList StreamFormats() {
    return {"json", "tsv", "csv", "html", "pdf", "xlsx"};
}

// Names are refused before any writer runs, the workbook's included.
const QStringList kEveryFormat = {"json", "tsv", "csv", "html", "pdf", "xlsx"};

class HeadlessOutput : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Every run prints with the same (default) print settings.
        ASSERT_TRUE(QDir().mkpath(In("config")));
        oldConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", In("config").toLocal8Bit());
        // A PDF with several faces lists them in the order of Qt's hash, seeded anew by every
        // process; one seed makes two runs comparable byte for byte.
        oldHashSeed_ = qgetenv("QT_HASH_SEED");
        qputenv("QT_HASH_SEED", "0");
    }
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", oldConfigHome_);
        if (oldHashSeed_.isNull())
            qunsetenv("QT_HASH_SEED");
        else
            qputenv("QT_HASH_SEED", oldHashSeed_);
    }
    QString In(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    QByteArray oldConfigHome_;
    QByteArray oldHashSeed_;
};

// What reached a stream target in one run, and what it held before.
struct Delivered {
    Outcome outcome;
    QByteArray bytes;
    QByteArray before;
};

Delivered ThroughFifo(const QString& fifo, const QString& format) {
    kolmaro::test::FifoReader reader(fifo.toStdString());
    Delivered d;
    d.outcome = RunReport(format, {"--output", fifo});
    d.bytes = QByteArray::fromStdString(reader.Bytes());
    return d;
}

// `name` (/dev/stdout, /dev/fd/1) as the output, standard output going to `file`.
Delivered ThroughStandardOutput(const QString& name, const QString& file, bool append,
                                const QString& format) {
    Delivered d;
    if (append) {
        d.before = "an earlier job's lines\n";
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d.before);
    }
    d.outcome = RunReport(format, {"--output", name}, [&](QProcess& p) {
        p.setStandardOutputFile(file, append ? QIODevice::Append : QIODevice::Truncate);
    });
    d.bytes = FileBytes(file);
    return d;
}

TEST_F(HeadlessOutput, StreamsGetTheBytesOfAFileWrittenInPlace) {
    const struct {
        const char* what;
        std::function<Delivered(HeadlessOutput&, const QString& format)> run;
    } cases[] = {
        {"a FIFO",
         [](HeadlessOutput& t, const QString& f) { return ThroughFifo(t.In("fifo"), f); }},
        {"/dev/stdout redirected to a file",
         [](HeadlessOutput& t, const QString& f) {
             return ThroughStandardOutput("/dev/stdout", t.In("stdout.txt"), false, f);
         }},
        // The log of a job run with >>: the report goes after what it holds, and the log is
        // never replaced by a file holding the report alone.
        {"/dev/fd/1 appended to a log",
         [](HeadlessOutput& t, const QString& f) {
             return ThroughStandardOutput("/dev/fd/1", t.In("job.log"), true, f);
         }},
        {"/dev/stdout a pipe",
         [](HeadlessOutput&, const QString& f) {
             Delivered d;
             d.outcome = RunReport(f, {"--output", "/dev/stdout"});
             d.bytes = d.outcome.out;
             d.outcome.out.clear();
             return d;
         }},
    };
    for (const QString& format : StreamFormats()) {
        SCOPED_TRACE(format.toStdString());
        const QString file = In("report." + format);
        const Outcome reference = RunReport(format, {"--output", file});
        ASSERT_EQ(reference.status, 0) << reference.err.toStdString();
        const QByteArray expected = Comparable(FileBytes(file), format);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const Delivered d = c.run(*this, format);
            EXPECT_EQ(d.outcome.status, 0) << d.outcome.err.toStdString();
            EXPECT_EQ(d.outcome.err, reference.err);
            EXPECT_TRUE(d.outcome.out.isEmpty());
            EXPECT_TRUE(d.bytes.startsWith(d.before));
            EXPECT_TRUE(Comparable(d.bytes.mid(d.before.size()), format) == expected)
                << d.bytes.size() << " bytes for " << expected.size();
        }
        QFile::remove(file);
    }
    EXPECT_EQ(Entries(dir_.path()), (QStringList{"config", "fifo", "job.log", "stdout.txt"}));
    struct stat st {};
    ASSERT_EQ(stat(In("fifo").toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A copy of a system device in the test's folder when this runs as root, who could otherwise
// lose the system's to a program that renames over it; the system's own for anybody else.
QString DeviceLike(const QString& copy, const char* system, dev_t number) {
    if (mknod(copy.toLocal8Bit().constData(), S_IFCHR | 0666, number) == 0)
        return copy;
    return QString::fromLatin1(system);
}

void ExpectStillTheDevice(const QString& device, dev_t number) {
    struct stat st {};
    ASSERT_EQ(stat(device.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << device.toStdString();
    EXPECT_EQ(st.st_rdev, number);
}

TEST_F(HeadlessOutput, ADeviceStaysTheDevice) {
    const QString device = DeviceLike(In("null"), "/dev/null", makedev(1, 3));
    for (const QString& format : StreamFormats()) {
        SCOPED_TRACE(format.toStdString());
        const Outcome o = RunReport(format, {"--output", device});
        EXPECT_EQ(o.status, 0) << o.err.toStdString();
        EXPECT_TRUE(o.err.startsWith("Displayed ")) << o.err.toStdString();
        ExpectStillTheDevice(device, makedev(1, 3));
    }
    EXPECT_EQ(Entries(dir_.path()).size(), device == In("null") ? 2 : 1);
}

TEST_F(HeadlessOutput, ANameThatTakesNoReportIsRefusedBeforeTheRun) {
    const QString folder = In("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString socketName = In("socket");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketName.toLocal8Bit().constData(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const struct {
        QString name;
        std::string reason;
        bool (*still)(mode_t);
    } cases[] = {
        {folder, std::strerror(EISDIR), [](mode_t m) { return S_ISDIR(m); }},
        {socketName, "not a file or a stream that can be written",
         [](mode_t m) { return S_ISSOCK(m); }},
    };
    for (const QString& format : kEveryFormat) {
        for (const auto& c : cases) {
            SCOPED_TRACE(format.toStdString() + " to " + c.name.toStdString());
            const Outcome o = RunReport(format, {"--output", c.name});
            EXPECT_EQ(o.status, 1);
            EXPECT_TRUE(o.out.isEmpty());
            EXPECT_EQ(o.err.toStdString(), "kolmaro: Cannot create file " + c.name.toStdString() +
                                               ": " + c.reason + "\n");
            struct stat st {};
            ASSERT_EQ(lstat(c.name.toLocal8Bit().constData(), &st), 0);
            EXPECT_TRUE(c.still(st.st_mode));
        }
    }
    close(sock);
    EXPECT_TRUE(Entries(folder).isEmpty());
    EXPECT_EQ(Entries(dir_.path()), (QStringList{"config", "folder", "socket"}));
}

// Full takes nothing: every write fails with ENOSPC, and the device stays.
TEST_F(HeadlessOutput, AFullDeviceFailsWithTheSystemsReason) {
    const QString full = DeviceLike(In("full"), "/dev/full", makedev(1, 7));
    for (const QString& format : StreamFormats()) {
        SCOPED_TRACE(format.toStdString());
        const Outcome o = RunReport(format, {"--output", full});
        EXPECT_EQ(o.status, 1);
        const std::string err = o.err.toStdString();
        EXPECT_NE(err.find(full.toStdString() + ": " + std::strerror(ENOSPC)), std::string::npos)
            << err;
        ExpectStillTheDevice(full, makedev(1, 7));
    }
}

// A disk with a little room left: the first write takes part of a block and the next takes
// nothing, the way a filling disk shows. Needs root, for the small file system.
TEST_F(HeadlessOutput, AFullDiskFailsWithTheSystemsReasonAndLeavesNoFile) {
    const QString disk = In("disk");
    ASSERT_TRUE(QDir().mkdir(disk));
    if (mount("kolmaro-test", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system: " << std::strerror(errno);
    const struct Unmount {
        QByteArray path;
        ~Unmount() { umount(path.constData()); }
    } unmount{disk.toLocal8Bit()};
    {
        QFile filler(disk + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        filler.write(QByteArray(60000, 'x'));
    }
    for (const QString& format : StreamFormats()) {
        SCOPED_TRACE(format.toStdString());
        const Outcome o = RunReport(format, {"--output", disk + "/report." + format});
        EXPECT_EQ(o.status, 1);
        const std::string err = o.err.toStdString();
        EXPECT_NE(err.find(std::strerror(ENOSPC)), std::string::npos) << err;
        EXPECT_EQ(Entries(disk), QStringList{"filler"});
    }
}

// Past `ulimit -f` the system sends SIGXFSZ, which would end the program; the write fails with
// EFBIG instead, which the run reports, leaving the earlier file.
TEST_F(HeadlessOutput, AFileSizeLimitFailsWithTheReasonAndLeavesTheOldFile) {
    const auto limited = [](QProcess& p) {
        p.setChildProcessModifier([] {
            const rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    };
    for (const QString& format : StreamFormats()) {
        SCOPED_TRACE(format.toStdString());
        const QString file = In("report." + format);
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old report");
        old.close();
        const Outcome o = RunReport(format, {"--output", file}, limited);
        EXPECT_EQ(o.status, 1) << "-1: ended by a signal";
        const std::string err = o.err.toStdString();
        EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
        EXPECT_EQ(FileBytes(file), "the old report");
        EXPECT_EQ(Entries(dir_.path()), (QStringList{"config", "report." + format}));
        QFile::remove(file);
    }
}

} // namespace
