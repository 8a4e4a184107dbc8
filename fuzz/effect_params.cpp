// The effects' parameter parser: `--set KEY=VALUE` and the text effect's string come from the
// command line. The first byte picks the effect, the rest are KEY=VALUE lines. A value that is
// taken must read back to itself from its own spelling, and the effect (the formula aside,
// whose engine is the user's own program) must make frames from it.
#include "FuzzSupport.h"

#include "EffectRegistry.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto& all = effects::all();
    const effects::Effect& effect = *all[data[0] % all.size()];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                           static_cast<qsizetype>(size - 1));
    const QStringList assignments = text.split(QLatin1Char('\n'));
    try {
        const effects::Params params = effects::Params::fromAssignments(effect, assignments);
        for (const effects::ParamSpec& spec : effect.params()) {
            const QVariant value = params.value(spec.key);
            FUZZ_CHECK(effects::parseValue(spec, spec.valueText(value)) == value);
        }
        if (effect.name() == QLatin1String("formula"))
            return 0;
        effects::RenderSpec spec;
        spec.frames = 3;
        spec.durationMs = 1 + data[0];
        spec.seed = static_cast<std::int64_t>(size);
        const auto frames = effects::render(effect, params, spec);
        FUZZ_CHECK(frames.size() == 3);
    } catch (const effects::EffectError& e) {
        // Refused with one line that names the problem.
        FUZZ_CHECK(!e.message().isEmpty() && !e.message().contains(QLatin1Char('\n')));
    }
    return 0;
}
