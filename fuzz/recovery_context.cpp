// What a recovery copy keeps beside its frames (the animation's name and current frame): any
// bytes give a context, and a context read once comes back the same after writing it again.
#include "FuzzSupport.h"

#include "RecoveryStore.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const RecoveryStore::Context context = RecoveryStore::contextFromBytes(bytes);
    FUZZ_CHECK(context.frame >= 0);
    const QByteArray again = RecoveryStore::contextToBytes(context);
    FUZZ_CHECK(RecoveryStore::contextFromBytes(again) == context);
    return 0;
}
