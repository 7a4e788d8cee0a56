// Runs one file operation and prints its outcome, so that a test can run it as an
// unprivileged user: as root every file is writable and access errors never show.
//   store_probe replace PATH CONTENTS   prints "ok" or "<stage> <errno>"
//   store_probe replace-with PATH FILE  the same, with the contents of FILE
//   store_probe read PATH               prints "ok" and the contents, or "read <errno>"
#include "rules/file_store.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

const char* StageName(FileStoreError::Stage stage)
{
    switch (stage) {
    case FileStoreError::Stage::Create:
        return "create";
    case FileStoreError::Stage::Write:
        return "write";
    case FileStoreError::Stage::Read:
        return "read";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view command = argc > 1 ? argv[1] : "";
    try {
        if (command == "replace" && argc == 4) {
            ReplaceFileContents(argv[2], argv[3]);
            std::printf("ok");
        } else if (command == "replace-with" && argc == 4) {
            std::ifstream source(argv[3], std::ios::binary);
            if (!source.is_open()) {
                std::fprintf(stderr, "cannot read %s\n", argv[3]);
                return 2;
            }
            const std::string contents{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
            ReplaceFileContents(argv[2], contents);
            std::printf("ok");
        } else if (command == "read" && argc == 3) {
            FileReader file(argv[2], std::size_t(1) << 30);
            std::string contents;
            while (file.ReadMore(contents)) {
            }
            std::printf(file.IsRegular() ? "ok\n" : "no file\n");
            std::fwrite(contents.data(), 1, contents.size(), stdout);
        } else {
            std::fprintf(stderr, "usage: store_probe replace PATH CONTENTS | replace-with PATH FILE | read PATH\n");
            return 2;
        }
    } catch (const FileStoreError& error) {
        std::printf("%s %d", StageName(error.stage()), error.error());
    }
    return 0;
}
