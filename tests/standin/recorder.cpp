// A stand-in for a share command in the Windows transfer tests: copied as
// net.exe or xcopy.exe into a directory put first in PATH. Each run appends
// its name and its arguments, as the C run-time split them, one per line and
// ended by "--end--", to calls.log in the parent of its directory. The file
// fail-<name> there holds how many more runs of that name fail with status 1.
#include <windows.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
    // argv[0] is the command's first word; the program's own file tells where it lies.
    char module[MAX_PATH];
    DWORD length = ::GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string self(module, length);
    std::string::size_type slash = self.find_last_of("\\/");
    std::string dir = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    std::string name = slash == std::string::npos ? self : self.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    const std::string root = dir + "\\..\\";
    {
        std::ofstream log(root + "calls.log", std::ios::app);
        log << name << "\n";
        for (int i = 1; i < argc; ++i) log << argv[i] << "\n";
        log << "--end--\n";
    }
    const std::string failFile = root + "fail-" + name;
    int left = 0;
    {
        std::ifstream in(failFile);
        if (!(in >> left)) left = 0;
    }
    if (left > 0) {
        std::ofstream(failFile) << (left - 1) << "\n";
        return 1;
    }
    return 0;
}
