// Replay driver for fuzz targets when libFuzzer is not available (gcc builds).
// Usage: <target> <runs> [corpus-dir]
// Feeds every corpus file to LLVMFuzzerTestOneInput, then <runs> deterministic
// mutations of them (bit flips, truncation, byte insertion, splicing), so that
// a regular test run still exercises the parser on hostile input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
using tBytes = std::vector<uint8_t>;

void runOne(const tBytes& input)
{
    // Hand the target an exact-size heap copy so that reads past the end are
    // caught by ASan/valgrind when those are in use.
    auto* copy = static_cast<uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
    if (!input.empty())
        std::copy(input.begin(), input.end(), copy);
    LLVMFuzzerTestOneInput(copy, input.size());
    std::free(copy);
}

tBytes mutate(const std::vector<tBytes>& corpus, std::mt19937& rng)
{
    tBytes out = corpus[rng() % corpus.size()];
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < steps; ++i)
    {
        switch (rng() % 6)
        {
        case 0: // flip a bit
            if (!out.empty())
                out[rng() % out.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1: // truncate
            if (!out.empty())
                out.resize(rng() % out.size());
            break;
        case 2: // insert an interesting byte
        {
            static const uint8_t bytes[] = {0, '\r', '\n', ':', ';', ',', '"', '<', '>', '%', ' ', 0xff, '0', '9'};
            out.insert(out.begin() + static_cast<long>(out.empty() ? 0 : rng() % out.size()),
                       bytes[rng() % sizeof bytes]);
            break;
        }
        case 3: // splice with another input
        {
            const tBytes& other = corpus[rng() % corpus.size()];
            if (!other.empty() && !out.empty())
            {
                size_t cut = rng() % out.size();
                size_t from = rng() % other.size();
                out.resize(cut);
                out.insert(out.end(), other.begin() + static_cast<long>(from), other.end());
            }
            break;
        }
        case 4: // duplicate a slice
            if (out.size() > 2)
            {
                size_t a = rng() % out.size();
                size_t n = 1 + rng() % std::min<size_t>(64, out.size() - a);
                tBytes slice(out.begin() + static_cast<long>(a), out.begin() + static_cast<long>(a + n));
                out.insert(out.begin() + static_cast<long>(a), slice.begin(), slice.end());
            }
            break;
        default: // overwrite with a random byte
            if (!out.empty())
                out[rng() % out.size()] = static_cast<uint8_t>(rng());
            break;
        }
    }
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    const long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    std::vector<tBytes> corpus;
    if (argc > 2)
    {
        for (const auto& entry : std::filesystem::directory_iterator(argv[2]))
        {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    if (corpus.empty())
        corpus.emplace_back();

    for (const auto& input : corpus)
        runOne(input);

    std::mt19937 rng(20261216);
    for (long i = 0; i < runs; ++i)
        runOne(mutate(corpus, rng));

    std::printf("fuzz replay: %zu corpus inputs, %ld mutations, no crash\n", corpus.size(), runs);
    return 0;
}
