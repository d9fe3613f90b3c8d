// Signs executables with the installation's signing key (created when missing):
//   velmora-sign --key KEYFILE EXECUTABLE...
#include "platform/codesign/CodeSignature.h"
#include "platform/codesign/SigningKey.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::string keyFile;
    std::vector<std::string> executables;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--key" && i + 1 < argc)
            keyFile = argv[++i];
        else
            executables.push_back(argument);
    }
    if (keyFile.empty() || executables.empty()) {
        std::fprintf(stderr, "usage: velmora-sign --key KEYFILE EXECUTABLE...\n");
        return 2;
    }
    std::string error;
    const auto key = platform::codesign::SigningKey::loadOrCreate(keyFile, error);
    if (!key) {
        std::fprintf(stderr, "velmora-sign: %s\n", error.c_str());
        return 1;
    }
    for (const auto& executable : executables) {
        if (const auto problem = platform::codesign::signExecutable(executable, *key)) {
            std::fprintf(stderr, "velmora-sign: %s\n", problem->c_str());
            return 1;
        }
    }
    return 0;
}
