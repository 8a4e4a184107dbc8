#pragma once

#include <vector>

// The frames the strip's actions work on. The current frame (the one the editor shows)
// always belongs to it, so an action on "the selection" never misses what the user looks at.
// A plain click makes one frame the whole selection, Shift+click takes the range from the
// last clicked frame, Ctrl+click adds or removes one frame. Membership is a flag per frame,
// so asking is constant time on the longest strip.
class FrameSelection
{
public:
    // Only `current` of `count` frames.
    void reset(int count, int current);
    // After a change of the animation: a strip of another length, or a current frame that
    // is not selected, falls back to the current frame alone; otherwise the selection stays
    // and `current` becomes its current frame.
    void follow(int count, int current, bool stripChanged);

    int count() const { return static_cast<int>(m_flags.size()); }
    int current() const { return m_current; }
    int size() const { return m_size; }
    bool contains(int frame) const;
    // Sorted.
    std::vector<int> indexes() const;

    // Each returns the frame that is current afterwards. Frames outside the strip are
    // ignored.
    int click(int frame);
    int extendTo(int frame);
    // Removing the current frame makes the nearest selected one current; the last selected
    // frame stays.
    int toggle(int frame);
    void selectAll();
    // `first`..`last` (clamped to the strip), with `current` among them.
    void selectRange(int first, int last, int current);
    // Exactly `frames` and `current` (indexes outside the strip are ignored).
    void select(const std::vector<int>& frames, int current);

private:
    void set(int frame, bool on);

    std::vector<char> m_flags;
    int m_size = 0;
    int m_current = 0;
    int m_anchor = 0;
};
