// Started by the tests as a program that the application, or SendProgram, starts while
// an object is connected: reports whether it inherited one of the sockets named in
// CORVANE_PROBE_SOCKETS, each as "<descriptor or handle value>=<its own end>", separated
// by blanks. An inherited socket keeps its number; a number that names no socket here, or
// a socket of another connection, was not inherited. The Windows transfer tests also put
// the probe in the place of net.exe and xcopy.exe.
//
// Appends one line to the file named by CORVANE_PROBE_LOG (else writes it to standard
// output):
//   <program> <arguments>: clean
//   <program> <arguments>: inherited <address:port> ...
// Exit status 0: none inherited; 1: one or more; 2: CORVANE_PROBE_SOCKETS is not set.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Sockets.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
std::string programName(const char*) {
    char module[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string name(module, length);
    const std::string::size_type slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    return name;
}
#else
std::string programName(const char* argv0) {
    const char* slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const char* wanted = std::getenv("CORVANE_PROBE_SOCKETS");
    if (!wanted) {
        std::fprintf(stderr, "probe: CORVANE_PROBE_SOCKETS must name the sockets to look for\n");
        return 2;
    }
#ifdef _WIN32
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
    std::vector<std::string> found;
    std::istringstream words(wanted);
    for (std::string word; words >> word;) {
        const std::string::size_type equals = word.find('=');
        if (equals == std::string::npos) continue;
        const std::string end = word.substr(equals + 1);
        const auto s = static_cast<inherit::Socket>(std::strtoull(word.c_str(), nullptr, 10));
        if (inherit::endOf(s) == end) found.push_back(end);
    }

    std::string line = programName(argv[0]);
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    line += found.empty() ? ": clean" : ": inherited";
    for (const std::string& end : found) line += " " + end;
    if (const char* log = std::getenv("CORVANE_PROBE_LOG")) std::ofstream(log, std::ios::app) << line << "\n";
    else std::cout << line << std::endl;
    return found.empty() ? 0 : 1;
}
