// Runs a fuzz target without libFuzzer (GCC has none): every seed once, then
// mutations of the seeds drawn from a fixed seed, until a number of runs or a
// time bound is reached. No coverage guidance, so it is a bounded smoke run
// under the sanitizers, not a search; libFuzzer or AFL++ run the same target
// for as long as wanted.
//
//   fuzz-NAME [--runs N] [--seconds S] [--seed K] [--max-len BYTES] FILE|FOLDER...
//
// With --runs 0 it runs only the files given: that is how a saved crash is
// replayed. When a mutation crashes (a sanitizer report, an uncaught exception)
// it is written to crash-NAME-RUN in the current folder first.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The sanitizers' runtime defines this; a build without them (a plain Release
// with the tests on) has none, so it is weak and called only when present.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;

struct Options {
    long long runs = 10000;
    double seconds = 10;
    unsigned seed = 1;
    size_t maxLength = 64 * 1024;
    std::vector<std::string> inputs;
};

// What is running now, so that a crash can leave it behind.
const Bytes* current = nullptr;
long long currentRun = 0;
std::string targetName;

void saveCurrent() {
    if (!current)
        return;
    const std::string name = "crash-" + targetName + "-" + std::to_string(currentRun);
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(current->data()), std::streamsize(current->size()));
    std::fprintf(stderr, "fuzz: the failing input (%zu bytes) is in %s\n", current->size(),
                 name.c_str());
    current = nullptr;
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "fuzz: %s\nusage: %s [--runs N] [--seconds S] [--seed K] [--max-len BYTES] "
                 "FILE|FOLDER...\n",
                 why, targetName.c_str());
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage("an option lacks its value");
            return argv[++i];
        };
        try {
            if (arg == "--runs")
                options.runs = std::stoll(value());
            else if (arg == "--seconds")
                options.seconds = std::stod(value());
            else if (arg == "--seed")
                options.seed = unsigned(std::stoul(value()));
            else if (arg == "--max-len")
                options.maxLength = std::stoul(value());
            else if (arg.starts_with("--"))
                usage("unknown option");
            else
                options.inputs.push_back(arg);
        } catch (const std::logic_error&) {
            usage("an option's value is not a number");
        }
    }
    if (options.runs < 0 || options.seconds < 0 || options.maxLength == 0)
        usage("negative runs or seconds, or no length");
    return options;
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The seeds: the files given and those directly inside the folders given, in
// name order so that a run is the same wherever the checkout lies.
std::vector<Bytes> loadSeeds(const std::vector<std::string>& inputs) {
    std::vector<Bytes> seeds{Bytes{}};
    for (const std::string& input : inputs) {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(input)) {
            for (const auto& entry : std::filesystem::directory_iterator(input))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else if (std::filesystem::is_regular_file(input)) {
            files.push_back(input);
        } else {
            std::fprintf(stderr, "fuzz: %s is neither a file nor a folder\n", input.c_str());
            std::exit(2);
        }
        for (const auto& file : files)
            seeds.push_back(readFile(file));
    }
    return seeds;
}

// Bytes that often sit on the edges of a parser's cases.
constexpr uint8_t Interesting[] = {0,   1,   '\t', '\n', '\r', ' ',  '"',  '\'', '(', ')',
                                   '*', ',', '.',  '0',  '9',  ':',  ';',  '<',  '=', '>',
                                   '[', ']', '\\', 0x7F, 0x80, 0xBF, 0xC0, 0xEF, 0xFF};

class Mutator {
public:
    Mutator(unsigned seed, size_t maxLength) : random_(seed), maxLength_(maxLength) {}

    Bytes mutate(const std::vector<Bytes>& seeds) {
        Bytes data = seeds[below(seeds.size())];
        const size_t steps = 1 + below(8);
        for (size_t i = 0; i < steps; ++i)
            step(data, seeds);
        if (data.size() > maxLength_)
            data.resize(maxLength_);
        return data;
    }

private:
    size_t below(size_t bound) { return bound == 0 ? 0 : size_t(random_() % bound); }

    void step(Bytes& data, const std::vector<Bytes>& seeds) {
        const size_t at = below(data.size() + 1);
        switch (below(8)) {
        case 0: // flip a bit
            if (!data.empty())
                data[below(data.size())] ^= uint8_t(1u << below(8));
            break;
        case 1: // an interesting byte in place of one
            if (!data.empty())
                data[below(data.size())] = Interesting[below(std::size(Interesting))];
            break;
        case 2: // insert interesting bytes
            data.insert(data.begin() + long(at), 1 + below(4),
                        Interesting[below(std::size(Interesting))]);
            break;
        case 3: // insert random bytes
            for (size_t n = 1 + below(8); n > 0; --n)
                data.insert(data.begin() + long(at), uint8_t(random_()));
            break;
        case 4: { // erase a range
            const size_t length = std::min(data.size() - std::min(at, data.size()), 1 + below(16));
            data.erase(data.begin() + long(at), data.begin() + long(at + length));
            break;
        }
        case 5: { // repeat a range, sometimes many times
            if (data.empty())
                break;
            const size_t from = below(data.size());
            const size_t length = 1 + below(std::min<size_t>(data.size() - from, 64));
            const Bytes piece(data.begin() + long(from), data.begin() + long(from + length));
            const size_t times = below(4) == 0 ? 1 + below(200) : 1;
            for (size_t n = 0; n < times && data.size() < maxLength_; ++n)
                data.insert(data.begin() + long(at), piece.begin(), piece.end());
            break;
        }
        case 6: { // splice in a piece of another seed
            const Bytes& other = seeds[below(seeds.size())];
            if (other.empty())
                break;
            const size_t from = below(other.size());
            const size_t length = 1 + below(other.size() - from);
            data.insert(data.begin() + long(at), other.begin() + long(from),
                        other.begin() + long(from + length));
            break;
        }
        default: // cut the end off
            data.resize(at);
            break;
        }
    }

    std::mt19937 random_;
    size_t maxLength_;
};

// A mutation is kept when it fails; a seed is a file already.
void run(const Bytes& data, bool mutated) {
    current = mutated ? &data : nullptr;
    LLVMFuzzerTestOneInput(data.data(), data.size());
    current = nullptr;
    ++currentRun;
}

} // namespace

int main(int argc, char** argv) {
    targetName = std::filesystem::path(argv[0]).filename().string();
    const Options options = parse(argc, argv);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(saveCurrent);
    std::set_terminate([] {
        try {
            if (std::current_exception())
                std::rethrow_exception(std::current_exception());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "fuzz: uncaught exception: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "fuzz: uncaught exception\n");
        }
        saveCurrent();
        std::abort();
    });

    const std::vector<Bytes> seeds = loadSeeds(options.inputs);
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (const Bytes& seed : seeds)
        run(seed, false);

    Mutator mutator(options.seed, options.maxLength);
    long long mutations = 0;
    while (mutations < options.runs && elapsed() < options.seconds) {
        run(mutator.mutate(seeds), true);
        ++mutations;
    }
    const double seconds = elapsed();
    std::printf("fuzz: %s: %zu seeds and %lld mutations (seed %u) in %.2f s, %.0f runs/s%s\n",
                targetName.c_str(), seeds.size(), mutations, options.seed, seconds,
                seconds > 0 ? double(currentRun) / seconds : 0.0,
                mutations < options.runs ? "; stopped by the time bound" : "");
    return 0;
}
