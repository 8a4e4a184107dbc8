#pragma once

#include "SequenceFormat.h"

// A C header for a cube's own firmware (write only), here with the default name "vellmoor":
//   #define VELLMOOR_FRAME_COUNT N
//   static const uint16_t vellmoor_durations_ms[N]
//   static const uint8_t vellmoor_frames[N][64]
// Byte 8 * layer + row of a frame holds that row's eight LEDs, bit c (bit 0 the least
// significant) set when column c is lit. It needs only <stdint.h> and compiles warning-free
// as C and as C++.
struct CHeaderOptions
{
    // Names the macros (in capitals), the arrays and the include guard, so several
    // animations fit one firmware. A C identifier.
    QString name = QStringLiteral("vellmoor");
    // The arrays go into flash on AVR (PROGMEM, read with pgm_read_byte/pgm_read_word);
    // elsewhere PROGMEM is defined empty.
    bool progmem = false;
    // Bit 7 (rather than bit 0) is column 0.
    bool msbFirst = false;

    friend bool operator==(const CHeaderOptions&, const CHeaderOptions&) = default;
};

class CHeaderFormat : public SequenceFormat
{
public:
    CHeaderFormat() = default;
    explicit CHeaderFormat(const CHeaderOptions& options) : options_(options) {}

    // Whether `name` can name a header's macros and arrays.
    static bool validName(const QString& name);

    QString shortName() const override { return QStringLiteral("h"); }
    QString description() const override;
    bool canRead() const override { return false; }
    bool canWrite() const override { return true; }

    static QByteArray toBytes(const Sequence& sequence, const CHeaderOptions& options = {});

protected:
    QByteArray encode(const Sequence& sequence) const override
    {
        return toBytes(sequence, options_);
    }

private:
    CHeaderOptions options_;
};
