// Writes the program icon as a PNG file, for the desktop entry: write_program_icon FILE [SIZE].
#include <cstdio>
#include <cstdlib>

#include "app/ProgramIcon.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [SIZE]\n", argv[0]);
        return 2;
    }
    const int size = argc > 2 ? std::atoi(argv[2]) : 128;
    if (!kolmaro::ProgramImage(size > 0 ? size : 128)
             .save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
