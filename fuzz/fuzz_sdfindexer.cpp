#include "fuzztarget.h"

// Arbitrary bytes as an SDF file, indexed and read back record by record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize)
{
    return fuzzOneInput<checkIndexer>(aData, aSize);
}
