/*
 * Works out a faint colour for each LED from the frames around the current one. neighbours() picks
 * the frames and their weights, tintFor() turns each into a packed colour, and tints() paints
 * these into one result.
 */
#include "OnionSkin.h"

#include "Sequence.h"

#include <algorithm>
#include <cmath>

namespace OnionSkin {

namespace {

// The grid's cell grey, which a tint fades into with distance.
constexpr int Grey = 128;

} // namespace

std::vector<Neighbour> neighbours(int current, int count, int depth)
{
    std::vector<Neighbour> result;
    depth = std::clamp(depth, 0, MaxDepth);
    for (int d = 1; d <= depth; ++d) {
        // Depth 3 gives weights 1, 2/3 and 1/3, so even the furthest neighbour shows. At depth 0
        // the loop does not run and nothing is divided by 0.
        const double weight = static_cast<double>(depth + 1 - d) / depth;
        if (current - d >= 0 && current - d < count)
            result.push_back({current - d, -d, weight});
        if (current + d >= 0 && current + d < count)
            result.push_back({current + d, d, weight});
    }
    return result;
}

std::uint32_t tintFor(int offset, double weight)
{
    const std::uint8_t* tint = offset < 0 ? LayerGrid::OnionTint : NextTint;
    const auto mix = [weight](int to) {
        // A channel of 215 at weight 0.5 gives 128 + 87 * 0.5 = 171.5, rounded to 172.
        return static_cast<std::uint32_t>(std::lround(Grey + (to - Grey) * weight));
    };
    return LayerGrid::OnionSet | mix(tint[0]) << 16 | mix(tint[1]) << 8 | mix(tint[2]);
}

LayerGrid::OnionTints tints(const Sequence& sequence, int current, int depth)
{
    LayerGrid::OnionTints result{};
    // Nearest last, so it paints over the ones further away.
    const std::vector<Neighbour> all = neighbours(current, sequence.count(), depth);
    // In reverse order the frame before is also painted after its equally distant partner, and so
    // wins.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const std::uint32_t tint = tintFor(it->offset, it->weight);
        const SharedCube& cube = sequence.frame(it->frame).cube;
        for (std::size_t i = 0; i < result.size(); ++i)
            if (cube[i] != 0)
                result[i] = tint;
    }
    return result;
}

} // namespace OnionSkin
