// Our E1.31 and Art-Net packets as an independent reader sees them: written into a capture
// file (nothing is sent), read back by Wireshark's tshark, field by field, and with no expert
// warning. Skipped where tshark is not installed. (Wireshark has no reader for this DDP.)
#include "ArtNet.h"
#include "E131.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace lightnet;

namespace {

// A capture of raw IPv4 datagrams (link type 228), 127.0.0.1 to 127.0.0.1.
QByteArray pcapOf(const std::vector<std::pair<quint16, std::vector<std::uint8_t>>>& datagrams)
{
    QByteArray file;
    auto put32 = [&](quint32 v) { file.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](quint16 v) { file.append(reinterpret_cast<const char*>(&v), 2); };
    put32(0xa1b2c3d4); // native byte order, microseconds
    put16(2);
    put16(4);
    put32(0);
    put32(0);
    put32(65535);
    put32(228);
    quint32 second = 1;
    for (const auto& [port, payload] : datagrams) {
        QByteArray ip(28, '\0');
        auto be16 = [&](int at, quint16 v) { qToBigEndian(v, ip.data() + at); };
        const auto total = static_cast<quint16>(28 + payload.size());
        ip[0] = 0x45;
        be16(2, total);
        ip[8] = 64;
        ip[9] = 17; // UDP
        ip[12] = ip[16] = 127;
        ip[15] = ip[19] = 1;
        quint32 sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum += qFromBigEndian<quint16>(ip.constData() + i);
        while (sum >> 16)
            sum = (sum & 0xffff) + (sum >> 16);
        be16(10, static_cast<quint16>(~sum));
        be16(20, 50000);
        be16(22, port);
        be16(24, static_cast<quint16>(8 + payload.size()));
        ip.append(reinterpret_cast<const char*>(payload.data()),
                  static_cast<qsizetype>(payload.size()));
        put32(second++);
        put32(0);
        put32(static_cast<quint32>(ip.size()));
        put32(static_cast<quint32>(ip.size()));
        file.append(ip);
    }
    return file;
}

// tshark shows E1.31 levels as text: a row of column numbers, then rows "001-020: 00 07 ... |
// ... 85", comma-separated.
QString acnLevels(const QString& shown)
{
    QStringList rows = shown.split(QLatin1Char(','));
    if (!rows.isEmpty())
        rows.removeFirst();
    QString hex;
    for (const QString& row : rows)
        hex += row.section(QLatin1Char(':'), 1)
                   .remove(QLatin1Char('|'))
                   .remove(QLatin1Char(' '))
                   .toLower();
    return hex;
}

QString run(const QString& tshark, const QStringList& arguments)
{
    QProcess p;
    p.start(tshark, arguments);
    if (!p.waitForFinished(60000))
        return QStringLiteral("(tshark did not finish)");
    return QString::fromUtf8(p.readAllStandardOutput()) +
           QString::fromUtf8(p.readAllStandardError());
}

} // namespace

TEST(Tshark, ReadsOurE131AndArtNetPacketsFieldForField)
{
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty())
        GTEST_SKIP() << "tshark is not installed; the packets are not checked by Wireshark";
    Levels levels{};
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(i * 7);
    Cid cid{};
    cid[0] = 0x5a;
    E131Source e131(cid, 4321);
    ArtDmxSource artNet(0x2a1);
    std::vector<std::pair<quint16, std::vector<std::uint8_t>>> datagrams;
    for (int n = 0; n < 3; ++n) {
        datagrams.emplace_back(E131Port, e131.next(levels));
        datagrams.emplace_back(ArtNetPort, artNet.next(levels));
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ours.pcap"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pcapOf(datagrams));
    }
    const QStringList reading{QStringLiteral("-r"),
                              path,
                              QStringLiteral("-o"),
                              QStringLiteral("acn.dmx_enable:TRUE"),
                              QStringLiteral("-o"),
                              QStringLiteral("acn.dmx_display_zeros:TRUE"),
                              QStringLiteral("-o"),
                              QStringLiteral("acn.dmx_display_leading_zeros:TRUE"),
                              QStringLiteral("--enable-heuristic"),
                              QStringLiteral("acn")};
    const QString fields = run(tshark, reading + QStringList{"-T", "fields",
                                                             "-E", "separator=;",
                                                             "-e", "acn.dmx.universe",
                                                             "-e", "acn.dmx.seq_number",
                                                             "-e", "acn.dmx.priority",
                                                             "-e", "acn.dmx.data",
                                                             "-e", "artnet.output.universe",
                                                             "-e", "artnet.output.sequence",
                                                             "-e", "artnet.output.length",
                                                             "-e", "dmx_chan.data_filter"});
    QString levelsHex;
    for (std::uint8_t level : levels)
        levelsHex += QStringLiteral("%1").arg(level, 2, 16, QLatin1Char('0'));
    QStringList lines = fields.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString& line) { return !line.contains(QLatin1Char(';')); });
    ASSERT_EQ(lines.size(), 6) << fields.toStdString();
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const QStringList e = lines[2 * n].split(QLatin1Char(';'));
        const QStringList a = lines[2 * n + 1].split(QLatin1Char(';'));
        ASSERT_EQ(e.size(), 8) << lines[2 * n].toStdString();
        ASSERT_EQ(a.size(), 8) << lines[2 * n + 1].toStdString();
        EXPECT_EQ(e[0], "4321");
        EXPECT_EQ(e[1], QString::number(n)); // E1.31 counts from 0
        EXPECT_EQ(e[2], "100");
        EXPECT_EQ(acnLevels(e[3]), levelsHex);
        EXPECT_EQ(a[4], QString::number(0x2a1));
        EXPECT_EQ(a[5], QString::number(n + 1)); // Art-Net counts from 1
        EXPECT_EQ(a[6], "512");
        EXPECT_EQ(QString(a[7]).remove(QLatin1Char(':')), levelsHex);
    }
    const QString expert = run(tshark, reading + QStringList{"-q", "-z", "expert"});
    for (const char* flagged : {"Error", "Warn", "Malformed"})
        EXPECT_FALSE(expert.contains(QLatin1String(flagged))) << expert.toStdString();
}
