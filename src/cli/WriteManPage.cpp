// Writes kolmaro(1), made from the program's own --help texts, to the file named by argv[1].
#include <cstdio>
#include <fstream>

#include "base/ProgramVersion.h"
#include "cli/HeadlessOptions.h"
#include "cli/ManPage.h"
#include "cli/ProgramOptions.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_man_page FILE\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << kolmaro::ManPageFromHelp(kolmaro::ProgramUsage("kolmaro"),
                                    kolmaro::HeadlessUsage("kolmaro"), kolmaro::kProgramVersion);
    out.close();
    if (!out) {
        std::fprintf(stderr, "write_man_page: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
