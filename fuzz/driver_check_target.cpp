// A fuzz target that does nothing: it lets the build check that the
// standalone driver links and runs in a build without the sanitizers.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) {
    return 0;
}
