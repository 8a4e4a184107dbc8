// The network window's logic without a display: the kept settings and the status texts.
#include "NetworkSettings.h"
#include "NetworkStatus.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

TEST(NetworkSettings, RoundTripDefaultsAndRefusedValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    lightnet::Cid firstCid{};
    {
        QSettings s(path, QSettings::IniFormat);
        const NetworkSettings fresh = NetworkSettings::load(s);
        EXPECT_FALSE(fresh.receiveE131 || fresh.receiveArtNet || fresh.receiveDdp || fresh.send);
        EXPECT_EQ(fresh.e131Universe, 1);
        EXPECT_EQ(fresh.artNetPortAddress, 0);
        EXPECT_EQ(fresh.sendTarget, "127.0.0.1");
        EXPECT_EQ(fresh.sendProtocol, lightnet::Protocol::E131);
        EXPECT_NE(fresh.cid, lightnet::Cid{});
        firstCid = fresh.cid;
    }
    {
        // The CID was written when it was made: a second start is the same source.
        QSettings s(path, QSettings::IniFormat);
        NetworkSettings again = NetworkSettings::load(s);
        EXPECT_EQ(again.cid, firstCid);
        again.receiveArtNet = true;
        again.artNetPortAddress = 32767;
        again.multicastInterface = "lo";
        again.sendProtocol = lightnet::Protocol::Ddp;
        again.sendTarget = "192.0.2.7";
        again.sendUniverse = 0;
        again.save(s);
    }
    {
        QSettings s(path, QSettings::IniFormat);
        const NetworkSettings back = NetworkSettings::load(s);
        EXPECT_TRUE(back.receiveArtNet);
        EXPECT_EQ(back.artNetPortAddress, 32767);
        EXPECT_EQ(back.multicastInterface, "lo");
        EXPECT_EQ(back.sendProtocol, lightnet::Protocol::Ddp);
        EXPECT_EQ(back.sendTarget, "192.0.2.7");
        EXPECT_EQ(back.cid, firstCid);
    }
    {
        // A hand-edited file: values out of range fall back, a broken CID is replaced.
        QSettings s(path, QSettings::IniFormat);
        s.setValue("network/e131Universe", 0);
        s.setValue("network/artNetPortAddress", 40000);
        s.setValue("network/sendProtocol", "Sonar");
        s.setValue("network/sendUniverse", "many");
        s.setValue("network/cid", "not-a-uuid");
        const NetworkSettings back = NetworkSettings::load(s);
        EXPECT_EQ(back.e131Universe, 1);
        EXPECT_EQ(back.artNetPortAddress, 0);
        EXPECT_EQ(back.sendProtocol, lightnet::Protocol::E131);
        EXPECT_EQ(back.sendUniverse, 1);
        EXPECT_NE(back.cid, lightnet::Cid{});
        EXPECT_EQ(lightnet::CidFromText(s.value("network/cid").toString()), back.cid);
    }
}

TEST(NetworkStatus, SenderTextFromTheNetworkIsShownPlainAndBounded)
{
    ReceiveFigures f{true, 40, QStringLiteral("10.0.0.1") + QChar(7) + QString(300, QChar('x')), 3};
    const QString text = ReceiveStatusText(f);
    EXPECT_LT(text.size(), 250);
    EXPECT_FALSE(text.contains(QChar(7)));
    EXPECT_EQ(ReceiveStatusText({true, 0, {}, 0}), "0 packets/s, nothing received yet, 0 ignored");
    EXPECT_EQ(ReceiveStatusText({false, 5, "127.0.0.1:9", 1}), "off");
}

TEST(NetworkStatus, TheE131SourceInControlIsNamedAsPlainBoundedText)
{
    const ReceiveFigures f{true, 40, QStringLiteral("10.0.0.9:5568"), 2};
    SourceInControl control{QStringLiteral("Main Console"), QStringLiteral("10.0.0.9:5568"), 150};
    EXPECT_EQ(ReceiveStatusText(f, control),
              "40 packets/s, in control: \"Main Console\" at 10.0.0.9:5568 (priority 150), "
              "2 ignored");
    EXPECT_EQ(ReceiveStatusText(f, std::nullopt),
              "40 packets/s, last from 10.0.0.9:5568, 2 ignored");

    // The name is the sender's: place markers stay text, control characters are not shown,
    // and a name longer than the field can hold is cut.
    control.name = QStringLiteral("%4 %5") + QChar(10) + QString(300, QChar('n'));
    const QString text = ReceiveStatusText(f, control);
    EXPECT_EQ(text, QStringLiteral("40 packets/s, in control: \"%4 %5?") + QString(64 - 6, 'n') +
                        QStringLiteral("\" at 10.0.0.9:5568 (priority 150), 2 ignored"));
    EXPECT_EQ(ReceiveStatusText({false, 40, {}, 2}, control), "off");
}

TEST(NetworkSettings, TheChannelMapRoundTripsAndABrokenOneFallsBackWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    ChannelMap::Map map;
    map.startChannel = 4000;
    map.channelsPerLed = 3;
    ASSERT_TRUE(map.setOrderText("bbr-YZx"));
    map.colour = {0, 9, 250};
    {
        QSettings s(path, QSettings::IniFormat);
        NetworkSettings n = NetworkSettings::load(s);
        EXPECT_EQ(n.map, ChannelMap::Map{});
        n.map = map;
        n.save(s);
    }
    {
        QSettings s(path, QSettings::IniFormat);
        EXPECT_EQ(NetworkSettings::load(s).map, map);
    }
    // A hand-edited file: each broken value falls back to its default on its own.
    const ChannelMap::Map defaults;
    struct Row
    {
        const char* key;
        QVariant value;
        std::function<void(ChannelMap::Map&)> fallback;
    } table[] = {
        {"mapStartChannel", 0, [&](auto& m) { m.startChannel = defaults.startChannel; }},
        {"mapStartChannel", ChannelMap::MaxStartChannel + 1,
         [&](auto& m) { m.startChannel = defaults.startChannel; }},
        {"mapChannelsPerLed", 2, [&](auto& m) { m.channelsPerLed = defaults.channelsPerLed; }},
        {"mapOrder", "ftl-xxz", [&](auto& m) { m.setOrderText(defaults.orderText()); }},
        {"mapOrder", QString(5000, 'f'), [&](auto& m) { m.setOrderText(defaults.orderText()); }},
        {"mapColour", "1,2", [&](auto& m) { m.colour = defaults.colour; }},
        {"mapColour", "1,2,256", [&](auto& m) { m.colour = defaults.colour; }},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.key);
        QSettings s(path, QSettings::IniFormat);
        NetworkSettings good = NetworkSettings::load(s);
        good.map = map;
        good.save(s);
        s.setValue(QStringLiteral("network/") + r.key, r.value);
        ChannelMap::Map expected = map;
        r.fallback(expected);
        EXPECT_EQ(NetworkSettings::load(s).map, expected);
    }
}

TEST(NetworkStatus, CountsPerUniverseAreBounded)
{
    EXPECT_EQ(UniverseCountsText({"universes", 1, {120}}), "");
    EXPECT_EQ(UniverseCountsText({"universes", 1, {120, 120, 118}}),
              "universes 1-3: 120/120/118 packets");
    EXPECT_EQ(ReceiveStatusText({true, 40, "10.0.0.9:5568", 2, {"port-addresses", 16, {5, 0}}}),
              "port-addresses 16-17: 5/0 packets, 40 packets/s, last from 10.0.0.9:5568, "
              "2 ignored");
    const std::vector<std::uint64_t> many(130, 18446744073709551615ull);
    const QString text = UniverseCountsText({"universes", 63870, many});
    EXPECT_TRUE(text.startsWith("universes 63870-63999: 18446744073709551615/"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("/... packets"));
    EXPECT_EQ(text.count('/'), int(MostUniversesShown));
    EXPECT_EQ(SendStatusText({true, "127.0.0.1:5568", 30, {}, "universes 5-7"}),
              "30 packets sent to 127.0.0.1:5568 (universes 5-7)");
}

TEST(NetworkSettings, HandWrittenColourAndRateAreRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // As a user types it: no quotes, which the INI reader takes for a list.
        file.write("[network]\nmapChannelsPerLed=3\nmapColour=200,17,99\nsendRate=120\n");
    }
    QSettings s(path, QSettings::IniFormat);
    const NetworkSettings n = NetworkSettings::load(s);
    EXPECT_EQ(n.map.channelsPerLed, 3);
    EXPECT_EQ(n.map.colour.r, 200);
    EXPECT_EQ(n.map.colour.g, 17);
    EXPECT_EQ(n.map.colour.b, 99);
    EXPECT_EQ(n.sendRate, 120);

    // A rate beyond what the sender takes falls back to the default.
    s.beginGroup("network");
    s.setValue("sendRate", 100000);
    s.endGroup();
    EXPECT_EQ(NetworkSettings::load(s).sendRate, lightnet::UniversePacer::DefaultRate);
}
