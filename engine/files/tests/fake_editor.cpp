// Stands in for the editor program in tests: writes its working folder and then each argument it was
// given, each followed by a NUL byte, to the file named by ORVANE_FAKE_EDITOR_OUT.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* out = std::getenv("ORVANE_FAKE_EDITOR_OUT");
    if (!out) return 1;
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd)) return 1;
    const std::string temporary = std::string(out) + ".partial";
    {
        std::ofstream file(temporary, std::ios::binary);
        file << cwd << '\0';
        for (int i = 0; i < argc; ++i) file << argv[i] << '\0';
    }
    return std::rename(temporary.c_str(), out) == 0 ? 0 : 1;
}
