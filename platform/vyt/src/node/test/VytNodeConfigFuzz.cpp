// The node file on arbitrary text: every line is read or named in an error,
// and the argument splitter keeps within its text.
#include "VytNodeConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    const vyt::node::sNodeConfig config = vyt::node::parseNodeConfig(text, errors);
    // A program is started by its name with its arguments: never without.
    for (const auto& p : config.programs)
        if (p.name.empty())
            std::abort();
    std::vector<std::string> words;
    vyt::node::splitArguments(text, words);
    return 0;
}
