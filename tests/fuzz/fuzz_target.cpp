// One libFuzzer program per reader; QVT_FUZZ_TARGET names its entry.

#include "fuzz_entries.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static lambda runs once, on the first input, and picks the entry whose name equals
    // QVT_FUZZ_TARGET; an unknown name stops with qFatal, and the return after it only satisfies
    // the lambda's return type.
    static const auto entry = [] {
        int count = 0;
        const QVTFuzzTarget *targets = qvtFuzzTargets(&count);
        for (int i = 0; i < count; ++i) {
            if (std::strcmp(targets[i].name, QVT_FUZZ_TARGET) == 0)
                return targets[i].entry;
        }
        qFatal("unknown fuzz target %s", QVT_FUZZ_TARGET);
        return targets[0].entry;
    }();
    entry(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
