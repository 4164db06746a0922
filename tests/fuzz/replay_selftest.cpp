// A fuzz target that aborts on an input beginning with "abort", for the test
// that a replay names the input that brought its target down.
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 5 && std::memcmp(data, "abort", 5) == 0)
        std::abort();
    return 0;
}
