// The dump codec over a large buffer, beside memcpy and beside xxd on the same bytes.
// Runs are interleaved (one of each per round) so that a slow phase of the machine hits
// every contender alike; the figures are medians over the rounds.
//
//   bench_dump_codec [MiB] [rounds]      (defaults: 64 MiB, 5 rounds)

#include "bench_support.h"
#include "texthex/dump.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One row of the final table. The main loop calls run once per round and appends the time to
// seconds, which the table later reduces to a median and a minimum.
struct Contender {
    std::string name;
    std::function<bool()> run; // false: the run produced a wrong result
    bool external = false;     // a whole command: no warm-up run, it starts cold anyway
    // One entry per counted round, in seconds; the warm-up round is left out. The table takes its
    // smallest element, so it must not be empty by then, which the check for at least one round
    // ensures.
    std::vector<double> seconds;
};

// Walks PATH entry by entry and asks access() whether the program can be executed there, so
// nothing has to be run to find out. An unset PATH counts as not found.
bool FindOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        // With no colon left, colon is npos and substr takes the whole remainder as the last
        // entry. An empty entry between two colons yields the bare program name, which is looked
        // up in the current directory.
        const fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

void WriteFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// xxd -p breaks its lines and writes small letters; compare digits only.
bool SameDigits(std::string_view xxdOutput, std::string_view dump)
{
    // Position of the next dump digit to match; it advances only on a digit that agrees, so line
    // breaks in the output do not shift the comparison. For example "4a\n4b" matches "4A4B".
    std::size_t at = 0;
    for (const char c : xxdOutput) {
        if (c == '\n')
            continue;
        // The end test must come first, since it guards dump[at] when the output is longer than
        // the dump. The cast to unsigned char keeps tolower defined for bytes above 127.
        if (at == dump.size() || c != static_cast<char>(std::tolower(static_cast<unsigned char>(dump[at]))))
            return false;
        ++at;
    }
    // Output that stops early has matched so far, so it is rejected here.
    return at == dump.size();
}

// Goes through the shell, which the commands need for their > redirections. A nonzero exit status
// makes the contender's run count as wrong.
bool RunCommand(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// Wraps a path in single quotes for the shell. A quote inside it closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const fs::path& path)
{
    std::string quoted = "'";
    for (const char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::size_t size = mebibytes << 20;
    // Text that is not a number parses as 0 and ends up here too. Later code relies on both
    // limits: back() needs a non-empty buffer, and the medians need at least one timed round.
    if (size == 0 || rounds < 1) {
        std::fprintf(stderr, "usage: %s [MiB] [rounds]\n", argv[0]);
        return 2;
    }

    std::string bytes(size, '\0');
    // The fixed seed gives the same bytes on every run, so figures from different runs describe
    // the same input.
    std::mt19937_64 random(0x5eed);
    // The size is a whole number of MiB and so a multiple of 8: the words fill the buffer exactly,
    // with no tail left at zero.
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    const std::string dense = EncodeDump(bytes, false, false);
    const std::string spaced = EncodeDump(bytes, true, false);
    // The page keeps NUL bytes out of the decoded text; the reference must too.
    std::string decodedReference = bytes;
    std::erase(decodedReference, '\0');

    // Two footings. "reused": the result goes into storage kept from the previous run,
    // as a caller that keeps its buffer gets it; this is the codec's own speed. "fresh":
    // every run returns a new string, so the first touch of each new page (the kernel's
    // page faults and zeroing) is paid again; memcpy is measured on both footings.
    std::string copy(size, '\0');
    std::string encodedPlain;
    std::string encodedSpaces;
    std::string encodedUnicode;
    std::string encodedBoth;
    DecodedDump decoded;
    std::vector<Contender> contenders;
    auto add = [&contenders](std::string name, std::function<bool()> run, bool external = false) {
        contenders.push_back(Contender{std::move(name), std::move(run), external, {}});
    };
    // The lambdas added here capture main's locals by reference; those outlive every call. The
    // checks run inside the timed span, so they compare one byte or a length rather than the whole
    // buffer.
    add("memcpy, reused", [&] {
        std::memcpy(copy.data(), bytes.data(), size);
        return copy.back() == bytes.back();
    });
    // The string is allocated, filled and freed within the call, so all three are part of the
    // time.
    add("memcpy, fresh", [&] {
        std::string fresh(bytes);
        return fresh.back() == bytes.back();
    });
    add("encode plain, reused", [&] {
        EncodeDumpInto(encodedPlain, bytes, false, false);
        return encodedPlain.size() == 2 * size;
    });
    // Three characters a byte means that the last pair is followed by a space as well: 2 bytes
    // give 6 characters, not 5.
    add("encode spaces, reused", [&] {
        EncodeDumpInto(encodedSpaces, bytes, true, false);
        return encodedSpaces.size() == 3 * size;
    });
    add("encode unicode, reused", [&] {
        EncodeDumpInto(encodedUnicode, bytes, false, true);
        return encodedUnicode.size() == 4 * size;
    });
    add("encode both, reused", [&] {
        EncodeDumpInto(encodedBoth, bytes, true, true);
        return encodedBoth.size() == 6 * size;
    });
    add("encode plain, fresh", [&] {
        return EncodeDump(bytes, false, false).size() == 2 * size;
    });
    add("decode dense, reused", [&] {
        DecodeDumpInto(decoded, dense);
        return decoded.text.size() == decodedReference.size();
    });
    add("decode spaced, reused", [&] {
        DecodeDumpInto(decoded, spaced);
        return decoded.text.size() == decodedReference.size();
    });
    add("decode dense, fresh", [&] {
        return DecodeDump(dense).text.size() == decodedReference.size();
    });
    add("decode spaced, fresh", [&] {
        return DecodeDump(spaced).text.size() == decodedReference.size();
    });

    // Correct once, fully, before any timing: a fast wrong codec is no figure.
    if (EncodeDump(bytes, false, false) != dense || DecodeDump(dense).text != decodedReference
        || DecodeDump(spaced).text != decodedReference) {
        std::fprintf(stderr, "codec gives a wrong result\n");
        return 1;
    }

    const bool haveXxd = FindOnPath("xxd");
    fs::path folder;
    if (!haveXxd) {
        std::printf("xxd not found: only the codec and memcpy are measured\n");
    } else {
        std::string pattern = (fs::temp_directory_path() / "bench_dump_codec.XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer, so the folder's name can be taken
        // from pattern only after the call.
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
        WriteFile(folder / "bytes.bin", bytes);
        WriteFile(folder / "dense.hex", dense);
        const std::string encode = "xxd -p " + Quote(folder / "bytes.bin") + " > " + Quote(folder / "xxd.hex");
        const std::string decode = "xxd -r -p " + Quote(folder / "dense.hex") + " > " + Quote(folder / "xxd.bin");
        // The command is captured by value because the string is local to this block, while the
        // lambda runs in the loop below.
        add("xxd -p", [encode] { return RunCommand(encode); }, true);
        add("xxd -r -p", [decode] { return RunCommand(decode); }, true);
    }

    std::printf("%zu MiB of random bytes, %d interleaved rounds after one warm-up round\n", mebibytes, rounds);
    // Round -1 is the warm-up: it lets the reused buffers grow to full size before anything is
    // counted. External commands sit it out.
    for (int round = -1; round < rounds; ++round) {
        for (Contender& contender : contenders) {
            if (round < 0 && contender.external)
                continue;
            const auto start = Clock::now();
            const bool ok = contender.run();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (!ok) {
                std::fprintf(stderr, "%s gave a wrong result\n", contender.name.c_str());
                return 1;
            }
            if (round >= 0)
                contender.seconds.push_back(seconds);
        }
    }

    if (haveXxd) {
        const bool encodeAgrees = SameDigits(ReadFile(folder / "xxd.hex"), dense);
        // Compared with the raw bytes, not decodedReference, because xxd keeps the NUL bytes that
        // the codec drops. Both files must be read before the folder is removed.
        const bool decodeAgrees = ReadFile(folder / "xxd.bin") == bytes;
        fs::remove_all(folder);
        if (!encodeAgrees || !decodeAgrees) {
            std::fprintf(stderr, "xxd and the codec disagree\n");
            return 1;
        }
    }

    const double mebibytesDone = static_cast<double>(size) / double(1 << 20);
    // Raw MiB over the median time, whichever way the contender converts: 64 MiB in 0.032 s gives
    // 2000 MiB/s.
    auto rate = [&](const Contender& c) { return mebibytesDone / Median(c.seconds); };
    // Looks a contender up by its exact name, so the strings below must match those given to add.
    // The xxd entries come back null when xxd was not found. The pointers reach into the vector,
    // so nothing may be added after this.
    auto find = [&](std::string_view name) -> const Contender* {
        for (const Contender& c : contenders)
            if (c.name == name)
                return &c;
        return nullptr;
    };
    const Contender* memcpyReused = find("memcpy, reused");
    const Contender* memcpyFresh = find("memcpy, fresh");
    const Contender* xxdEncode = find("xxd -p");
    const Contender* xxdDecode = find("xxd -r -p");

    std::printf("MiB/s counts raw bytes, both ways (a dense dump is 2 bytes a byte, a spaced one 3);\n"
                "/memcpy is against memcpy on the same footing, /xxd against xxd the same way round.\n");
    std::printf("%-28s %10s %10s %10s %10s %10s\n", "", "median ms", "best ms", "MiB/s", "/memcpy", "/xxd");
    for (const Contender& c : contenders) {
        // The name picks the baselines: "decode" selects xxd -r -p, and everything else, memcpy
        // included, is set against xxd -p.
        const bool decodes = c.name.find("decode") != std::string::npos || c.name == "xxd -r -p";
        const Contender* xxd = c.external ? nullptr : decodes ? xxdDecode : xxdEncode;
        const Contender* memcpyRun = c.name.find("fresh") != std::string::npos ? memcpyFresh : memcpyReused;
        // Ratios divide rates, so above 1 means faster than the baseline.
        std::printf("%-28s %10.1f %10.1f %10.1f %10.3f", c.name.c_str(), Median(c.seconds) * 1e3,
                    *std::min_element(c.seconds.begin(), c.seconds.end()) * 1e3, rate(c), rate(c) / rate(*memcpyRun));
        if (xxd)
            std::printf(" %10.1f\n", rate(c) / rate(*xxd));
        else
            std::printf(" %10s\n", "-");
    }
    return 0;
}
