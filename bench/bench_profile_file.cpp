// A settings file built to cost memory per line: one heading with a huge section name, then many
// short value lines, loaded, read, changed and saved once, with the program's peak memory against
// the file's size. Goal: the peak grows with the file, not with the name times the lines: at the
// defaults (a 1.4 MB file) under 64 MB, where a copy of the name per line took about 20 GB.
//
//   bench_profile_file [name-bytes [lines]]   1048576 and 20000 by default.
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "settings/ProfileFile.h"

#include "ReportRows.h"

using namespace kolmaro;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const std::size_t nameBytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1u << 20;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 20000;
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/Kolmaro.ini").toStdString();
    const std::string section(nameBytes, 'S');
    {
        std::ofstream out(path, std::ios::binary);
        out << "[" << section << "]\r\n";
        for (int i = 0; i < lines; ++i)
            out << "Key" << i << "=value " << i << "\r\n";
    }
    const std::size_t fileBytes =
        static_cast<std::size_t>(std::ifstream(path).seekg(0, std::ios::end).tellg());
    const long before = bench::PeakKilobytes();

    const auto t0 = Clock::now();
    ProfileFile file = ProfileFile::Load(path);
    const bool found = file.Value(section, "Key" + std::to_string(lines - 1)).has_value() &&
                       !file.Value("PrintSettings", "LeftSize").has_value();
    file.SetValue("PrintSettings", "LeftSize", "50");
    file.SetValue(section, "Key0", "changed");
    file.Save(path);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();

    const long peak = bench::PeakKilobytes();
    std::printf("file %zu bytes (%zu-byte section name, %d lines): %.3f s, peak %ld KiB "
                "(%ld KiB before loading, %.1f times the file)\n",
                fileBytes, nameBytes, lines, seconds, peak, before,
                static_cast<double>(peak - before) * 1024 / static_cast<double>(fileBytes));
    if (!found) {
        std::fprintf(stderr, "bench_profile_file: the values did not read back\n");
        return 1;
    }
    return 0;
}
