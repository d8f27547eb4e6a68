// Writes the demo firmware files into the directory given as the only argument.
#include <cstdio>
#include <exception>
#include <string>

#include "demo_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argc > 0 ? argv[0] : "kv_make_demo_files");
        return 2;
    }
    try {
        for (const std::string& path : kvdemo::WriteDemoFiles(argv[1])) {
            std::printf("%s\n", path.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kv_make_demo_files: %s\n", e.what());
        return 1;
    }
    return 0;
}
