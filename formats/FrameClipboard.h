#pragma once

#include "SequenceFormat.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

class QMimeData;

// Frames on the clipboard, in two forms: the program's own (MimeType, the .ledseq bytes of
// the frames, every LED value kept) for another running copy of the program, and plain text
// for people and other tools: one line per frame, the duration in ms, a space and 512 digits
// 0/1 in project-file order (lit LEDs come back as 1). Readers take all frames or none and
// throw SequenceFormatError with the reason; the text reader accepts CRLF line ends and
// empty lines at the end.
namespace FrameClipboard {

inline constexpr char MimeType[] = "application/x-vellmoor-frames";
inline constexpr int MaxFrames = Sequence::MaxFrames;
// The longest line a frame can take (a 5-digit duration and a CRLF end), times the most
// frames: longer text is refused before it is read.
inline constexpr qint64 MaxLineBytes = 5 + 1 + CubeBytes + 2;
inline constexpr qint64 MaxTextBytes = MaxLineBytes * MaxFrames;

// Both throw std::invalid_argument for no frames or more than MaxFrames.
QByteArray toLedseq(const std::vector<Frame>& frames);
QByteArray toText(const std::vector<Frame>& frames);

std::vector<Frame> fromLedseq(const std::uint8_t* data, std::size_t size);
std::vector<Frame> fromText(const std::uint8_t* data, std::size_t size);

// Puts both forms on `mime`.
void put(QMimeData& mime, const std::vector<Frame>& frames);
// The same for the frames of `sequence` at `selection` (valid indexes, in the order given),
// without copying them out first. Throws std::invalid_argument for an empty selection.
void put(QMimeData& mime, const Sequence& sequence, const std::vector<int>& selection);
// The program's own form when there, else the text; anything else is refused.
std::vector<Frame> take(const QMimeData& mime);

} // namespace FrameClipboard
