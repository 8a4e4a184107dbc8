#pragma once

#include "SequenceFormat.h"

// A C header for a cube's own firmware (write only):
//   #define VELLMOOR_FRAME_COUNT N
//   static const uint16_t vellmoor_durations_ms[N]
//   static const uint8_t vellmoor_frames[N][64]
// Byte 8 * layer + row of a frame holds that row's eight LEDs, bit c (bit 0 the least
// significant) set when column c is lit. It needs only <stdint.h> and compiles warning-free
// as C and as C++.
class CHeaderFormat : public SequenceFormat
{
public:
    QString shortName() const override { return QStringLiteral("h"); }
    QString description() const override;
    bool canRead() const override { return false; }
    bool canWrite() const override { return true; }

    static QByteArray toBytes(const Sequence& sequence);

protected:
    QByteArray encode(const Sequence& sequence) const override { return toBytes(sequence); }
};
