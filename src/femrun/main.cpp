// femrun: runs a file of solver command texts, one per line, through one engine
// session and prints each reply on its own line. Blank lines and lines starting
// with "#" are skipped.
#include <fstream>
#include <iostream>
#include <string>

#include "fem/session.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: femrun <command-file>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "femrun: cannot open command file '" << argv[1] << "'\n";
        return 1;
    }
    fem::Session session;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::cout << session.execute(line) << '\n';
    }
    return 0;
}
