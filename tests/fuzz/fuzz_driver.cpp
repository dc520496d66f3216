// A standalone random and mutation driver for the harnesses, used where
// libFuzzer is not available. It takes libFuzzer's main options:
//   fuzz_<reader> [-max_total_time=S] [-seed=N] [-timeout=S] [CORPUS_DIR_OR_FILE ...]
// Inputs are the corpus files, their mutations (bit flips, byte and chunk
// insertions, deletions and copies, splices of two inputs, numbers and
// separators typical of the readers) and random texts. An input that crashes
// or runs longer than the timeout is written to crash-<pid> in the working
// folder before the process ends.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The harness this driver is linked with; main calls it once for each generated input, and a fault
// inside it ends the process in onFatalSignal or the sanitizer death callback.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// A weak declaration: its address is null when no sanitizer runtime is linked, so main checks it
// before calling it.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

using Input = std::vector<std::uint8_t>;

// Set just before and cleared just after each call into the harness, so saveCurrentInput writes
// nothing when a fault comes outside a run.
const Input* currentInput = nullptr;
// Filled once by main with the startup working folder and crash-<pid>, so the signal handler finds
// the name without building a string.
char crashFile[4096] = "crash";  // absolute: a harness may change the working folder

// Shared by the signal handler and the sanitizer death callback; writes the raw bytes of the
// running input and overwrites any earlier crash file of this process.
void saveCurrentInput() {
    if (currentInput == nullptr) return;
    const char* name = crashFile;
    if (std::FILE* f = std::fopen(name, "wb")) {
        std::fwrite(currentInput->data(), 1, currentInput->size(), f);
        std::fclose(f);
        std::fprintf(stderr, "fuzz: the failing input (%zu bytes) is in %s\n", currentInput->size(), name);
    }
}

// Installed for SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL and for the SIGALRM that alarm in main
// raises when an input runs past the timeout.
void onFatalSignal(int signal) {
    std::fprintf(stderr, "fuzz: %s\n", signal == SIGALRM ? "timeout: an input ran too long" : "fatal signal");
    saveCurrentInput();
    // The default action is restored before raising again, so the second delivery ends the process
    // instead of entering this handler again.
    std::signal(signal, SIG_DFL);
    // A timeout is raised again as SIGABRT, so the process ends as an abort rather than by the
    // alarm signal.
    std::raise(signal == SIGALRM ? SIGABRT : signal);
}

// Fragments inserted whole by mutation case 2: separators, signs, exponent letters, numbers,
// special values and pieces of format statements.
const char* const kTokens[] = {
    " ",    "\t", ",",     "/",     "\n",   "\r\n",  "-",     "+",    ".",     "e",     "d",      "D",
    "E+",   "0",  "1",     "9",     "60808", "86400", "NaN",   "-Inf", "1e308", "1d400", "-1e-320", "2147483648",
    "-0",   "(",  ")",     "FORMAT(", "I4",  "F11.6", "3(",    "X",    "=",     "!",     "#",      "1 ",
    "2 ",   "    ", "9999999999", "0.000001", "7000 0 0 0 7.5 0"};

class Mutator {
public:
    // A given seed always gives the same inputs, so a run can be repeated by passing its printed
    // seed to -seed.
    explicit Mutator(std::uint64_t seed) : rng_(seed) {}

    // Returns a uniform value in [0, n-1]; n of 0 gives 0 rather than an invalid range, so
    // below(in.size() + 1) works on an empty input and yields 0.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    // Length is 0 to 299 bytes; about one byte in four takes any value, and the rest come from the
    // alphabet.
    Input random() {
        Input out(below(300));
        const char alphabet[] = "0123456789 .,-+eEdD/\n\tNaInf()=!#XIF";
        for (auto& b : out) b = below(4) == 0 ? static_cast<std::uint8_t>(below(256))
                                             : static_cast<std::uint8_t>(alphabet[below(sizeof alphabet - 1)]);
        return out;
    }

    // Applies 1 to 6 edits of randomly chosen kinds; pool supplies only the partners for splices.
    void mutate(Input& in, const std::vector<Input>& pool) {
        const std::size_t rounds = 1 + below(6);
        for (std::size_t r = 0; r < rounds; ++r) {
            switch (below(9)) {
                case 0:  // flip a bit
                    if (!in.empty()) in[below(in.size())] ^= static_cast<std::uint8_t>(1u << below(8));
                    break;
                case 1:  // replace a byte
                    if (!in.empty()) in[below(in.size())] = static_cast<std::uint8_t>(below(256));
                    break;
                case 2: {  // insert a token
                    const char* token = kTokens[below(std::size(kTokens))];
                    in.insert(in.begin() + static_cast<std::ptrdiff_t>(below(in.size() + 1)), token,
                              token + std::strlen(token));
                    break;
                }
                case 3: {  // delete a run
                    if (in.empty()) break;
                    const std::size_t at = below(in.size());
                    // n is clipped to the bytes from at to the end: with size 10, at 8 and a drawn
                    // length of 6, n is min(2, 6) = 2, so erase stays in range.
                    const std::size_t n = std::min(in.size() - at, 1 + below(16));
                    in.erase(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + n));
                    break;
                }
                case 4: {  // copy a chunk elsewhere
                    // Skipped once the input exceeds 100000 bytes, which bounds the growth from
                    // repeated copies.
                    if (in.empty() || in.size() > 100000) break;
                    const std::size_t at = below(in.size());
                    const std::size_t n = std::min(in.size() - at, 1 + below(64));
                    // The chunk is copied out first because inserting into in can invalidate
                    // iterators into in.
                    const Input chunk(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + n));
                    in.insert(in.begin() + static_cast<std::ptrdiff_t>(below(in.size() + 1)), chunk.begin(), chunk.end());
                    break;
                }
                case 5: {  // splice with another input
                    if (pool.empty()) break;
                    const Input& other = pool[below(pool.size())];
                    // The result keeps in up to cut and appends other from from onward; either
                    // part may be empty.
                    const std::size_t cut = below(in.size() + 1);
                    const std::size_t from = below(other.size() + 1);
                    in.resize(cut);
                    in.insert(in.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
                    break;
                }
                case 6:  // change a digit
                    // Up to 8 random positions are tried; if none of them holds a digit, the input
                    // is left unchanged.
                    for (std::size_t tries = 0; tries < 8 && !in.empty(); ++tries) {
                        std::uint8_t& b = in[below(in.size())];
                        if (b >= '0' && b <= '9') {
                            b = static_cast<std::uint8_t>('0' + below(10));
                            break;
                        }
                    }
                    break;
                case 7:  // truncate
                    // The new size is drawn from 0 to the current size, so the input may become
                    // empty or stay whole.
                    in.resize(below(in.size() + 1));
                    break;
                default: {  // duplicate a line
                    if (in.empty() || in.size() > 100000) break;
                    const std::size_t at = below(in.size());
                    // Searches backward from at to the previous newline; base() gives the byte
                    // just after it, or in.begin() when there is none.
                    auto begin = std::find(std::make_reverse_iterator(in.begin() + static_cast<std::ptrdiff_t>(at)), in.rend(), '\n').base();
                    auto end = std::find(in.begin() + static_cast<std::ptrdiff_t>(at), in.end(), '\n');
                    // Includes the newline in the copied line when there is one; a last line
                    // without a newline is appended with no separator.
                    if (end != in.end()) ++end;
                    const Input line(begin, end);
                    in.insert(end, line.begin(), line.end());
                    break;
                }
            }
        }
    }

private:
    std::mt19937_64 rng_;
};

// A directory adds only its regular files, and its subfolders are not entered; errors go to error,
// so an unreadable or missing path adds nothing.
void addCorpus(const std::filesystem::path& path, std::vector<Input>& pool) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
            if (entry.is_regular_file()) addCorpus(entry.path(), pool);
        }
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (in) pool.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10.0;
    unsigned timeout = 10;
    std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::vector<Input> pool;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The offset of 16 skips "-max_total_time="; a value that is not a number gives 0 seconds,
        // and then no input is run.
        if (arg.rfind("-max_total_time=", 0) == 0) seconds = std::atof(arg.c_str() + 16);
        else if (arg.rfind("-seed=", 0) == 0) seed = std::strtoull(arg.c_str() + 6, nullptr, 10);
        else if (arg.rfind("-timeout=", 0) == 0) timeout = static_cast<unsigned>(std::atoi(arg.c_str() + 9));
        else if (arg.rfind("-", 0) == 0) continue;  // other libFuzzer options do not apply here
        else addCorpus(arg, pool);
    }
    // The crash path is built before the handlers are installed, so a fault always finds a full
    // name.
    std::snprintf(crashFile, sizeof crashFile, "%s/crash-%d", std::filesystem::current_path().c_str(),
                  static_cast<int>(::getpid()));
    for (int s : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGALRM}) std::signal(s, onFatalSignal);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(saveCurrentInput);

    Mutator mutator(seed);
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t runs = 0;
    Input input;
    // A snapshot of the corpus before any mutant is kept: its emptiness selects pure random
    // inputs, and its size sets the cap on the pool.
    const std::vector<Input> seeds = pool;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        // With choice 0, one time in ten, the input is a fresh random text; otherwise it is taken
        // from the pool, which also holds the kept mutants.
        const std::size_t choice = mutator.below(10);
        if (seeds.empty() || choice == 0) input = mutator.random();
        else input = pool[mutator.below(pool.size())];
        mutator.mutate(input, pool);
        // Inputs are cut to 1000000 bytes after mutation, whatever their source.
        if (input.size() > 1000000) input.resize(1000000);
        // Set before the alarm starts, so a timeout inside the harness saves this input.
        currentInput = &input;
        ::alarm(timeout);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ::alarm(0);
        currentInput = nullptr;
        ++runs;
        // Keep a few mutants as parents of later ones.
        if (choice == 1 && pool.size() < seeds.size() + 256) pool.push_back(input);
    }
    // Reached only when the time runs out, because any fault ends the process in a handler.
    std::printf("fuzz: %llu inputs in %.1f s, seed %llu, no fault\n", static_cast<unsigned long long>(runs),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                static_cast<unsigned long long>(seed));
    return 0;
}
