#include "fuzztarget.h"

// Arbitrary bytes as a stored tags blob, decoded when the molecule is read back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize)
{
    return fuzzOneInput<checkTagsBlob>(aData, aSize);
}
