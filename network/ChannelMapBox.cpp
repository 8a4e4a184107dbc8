/*
 * Builds the channel map controls and translates between them and a ChannelMap::Map. The combos
 * carry their meaning either as item data or by position, and showMap and mapOfControls must use
 * the same convention as the constructor that fills them. The box keeps no map of its own: showMap
 * displays the one it is given, while mapOfControls and withChosenPreset return a changed copy of
 * the caller's map. After a change the caller passes the new map to showMap again to bring the
 * preset, the colour boxes and the descriptive text up to date.
 */
#include "ChannelMapBox.h"

#include "FormBuilder.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <array>

using ChannelMap::Axis;
using form::named;

namespace {

// The six orders of the axes, fastest first.
constexpr std::array<std::array<Axis, 3>, 6> AxisOrders{{{Axis::X, Axis::Y, Axis::Z},
                                                         {Axis::X, Axis::Z, Axis::Y},
                                                         {Axis::Y, Axis::X, Axis::Z},
                                                         {Axis::Y, Axis::Z, Axis::X},
                                                         {Axis::Z, Axis::X, Axis::Y},
                                                         {Axis::Z, Axis::Y, Axis::X}}};

// The switch has no default; a value outside the enum gives an empty string.
QString axisName(Axis a)
{
    switch (a) {
    case Axis::X:
        return QStringLiteral("x");
    case Axis::Y:
        return QStringLiteral("y");
    case Axis::Z:
        return QStringLiteral("z");
    }
    return {};
}

// Compares just the three fields that a preset sets. Start channel, channels per LED and colour
// are left out, so changing them does not turn a preset into "Own order".
bool sameOrder(const ChannelMap::Map& a, const ChannelMap::Map& b)
{
    return a.corner == b.corner && a.order == b.order && a.zigZag == b.zigZag;
}

// The box is made without a parent; the layout it is added to in the constructor hands it over to
// the group box.
QSpinBox* spin(const char* name, int low, int high)
{
    auto* box = named(new QSpinBox, name);
    box->setRange(low, high);
    // One change when the user is done typing, not one per digit.
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

ChannelMapBox::ChannelMapBox(QWidget* parent) : QGroupBox(QStringLiteral("Channel map"), parent)
{
    setObjectName(QStringLiteral("MapGroup"));
    auto* map = new QFormLayout(this);
    ComboMapPreset = named(new QComboBox, "ComboMapPreset");
    // Items are added in the order of presets(), so a combo index is also a preset index. "Own
    // order" must come last: with n presets it has index n, which showMap and withChosenPreset
    // rely on.
    for (const ChannelMap::Preset& p : ChannelMap::presets())
        ComboMapPreset->addItem(QString::fromStdString(p.name));
    // Shown while the order is none of the presets.
    ComboMapPreset->addItem(QStringLiteral("Own order"));
    SpinStartChannel = spin("SpinStartChannel", 1, ChannelMap::MaxStartChannel);
    ComboChannelsPerLed = named(new QComboBox, "ComboChannelsPerLed");
    // The number itself is the item data, because the index (0 or 1) is not the channel count (1
    // or 3).
    ComboChannelsPerLed->addItem(QStringLiteral("1 (one channel per LED)"), 1);
    ComboChannelsPerLed->addItem(QStringLiteral("3 (RGB)"), 3);
    ComboCorner = named(new QComboBox, "ComboCorner");
    for (int corner = 0; corner < 8; ++corner)
        ComboCorner->addItem(
            QString::fromStdString(ChannelMap::cornerText(static_cast<std::uint8_t>(corner))),
            corner);
    ComboOrder = named(new QComboBox, "ComboOrder");
    // These items have no data; their position in AxisOrders is the link back to the order. Index
    // 2, for example, reads "y fastest, then x, then z" and stands for {Y, X, Z}.
    for (const auto& order : AxisOrders)
        ComboOrder->addItem(QStringLiteral("%1 fastest, then %2, then %3")
                                .arg(axisName(order[0]), axisName(order[1]), axisName(order[2])));
    ComboZigZag = named(new QComboBox, "ComboZigZag");
    ComboZigZag->addItem(QStringLiteral("none"), static_cast<int>(ChannelMap::ZigZag::None));
    ComboZigZag->addItem(QStringLiteral("on the fastest axis"),
                         static_cast<int>(ChannelMap::ZigZag::Fastest));
    ComboZigZag->addItem(QStringLiteral("on the middle axis"),
                         static_cast<int>(ChannelMap::ZigZag::Middle));
    ComboZigZag->addItem(QStringLiteral("on both"), static_cast<int>(ChannelMap::ZigZag::Both));
    // The range 0 to 255 is what lets mapOfControls narrow the values to eight bits without loss.
    SpinRed = spin("SpinRed", 0, 255);
    SpinGreen = spin("SpinGreen", 0, 255);
    SpinBlue = spin("SpinBlue", 0, 255);
    SpinRed->setPrefix(QStringLiteral("R "));
    SpinGreen->setPrefix(QStringLiteral("G "));
    SpinBlue->setPrefix(QStringLiteral("B "));
    auto* colour = new QHBoxLayout;
    for (QSpinBox* box : {SpinRed, SpinGreen, SpinBlue})
        colour->addWidget(box);
    LabelMapWords = named(new QLabel, "LabelMapWords");
    LabelMapWords->setTextFormat(Qt::PlainText);
    LabelMapWords->setWordWrap(true);
    ButtonIdentify = named(new QPushButton(QStringLiteral("Identify")), "ButtonIdentify");
    // Checkable, so the button stays down and its checked state tells whether identifying is on.
    ButtonIdentify->setCheckable(true);
    ButtonIdentify->setToolTip(
        QStringLiteral("Lights one LED after the other in channel order, so you see at once "
                       "whether the map fits the cube"));
    map->addRow(QStringLiteral("Preset"), ComboMapPreset);
    map->addRow(QStringLiteral("Start channel"), SpinStartChannel);
    map->addRow(QStringLiteral("Channels per LED"), ComboChannelsPerLed);
    map->addRow(QStringLiteral("First LED"), ComboCorner);
    map->addRow(QStringLiteral("Order"), ComboOrder);
    map->addRow(QStringLiteral("Zig-zag"), ComboZigZag);
    map->addRow(QStringLiteral("Colour sent for lit"), colour);
    map->addRow(LabelMapWords);
    map->addRow(ButtonIdentify);
}

// Fills the controls from the map, then derives what depends on it: the matching preset, whether
// the colour can be edited, and the text in words.
void ChannelMapBox::showMap(const ChannelMap::Map& m)
{
    // The blockers last until the function returns. Without them the first setter would signal a
    // change while the other controls still show the old map, and a handler reading mapOfControls
    // would get a mixture of both.
    const QSignalBlocker quiet[] = {QSignalBlocker(ComboMapPreset),
                                    QSignalBlocker(SpinStartChannel),
                                    QSignalBlocker(ComboChannelsPerLed),
                                    QSignalBlocker(ComboCorner),
                                    QSignalBlocker(ComboOrder),
                                    QSignalBlocker(ComboZigZag),
                                    QSignalBlocker(SpinRed),
                                    QSignalBlocker(SpinGreen),
                                    QSignalBlocker(SpinBlue)};
    const auto& presets = ChannelMap::presets();
    const auto preset =
        std::find_if(presets.begin(), presets.end(),
                     [&](const ChannelMap::Preset& p) { return sameOrder(p.map, m); });
    // When no preset matches, find_if returns end(), and the difference is presets.size(), exactly
    // the index of "Own order".
    ComboMapPreset->setCurrentIndex(static_cast<int>(preset - presets.begin()));
    SpinStartChannel->setValue(m.startChannel);
    ComboChannelsPerLed->setCurrentIndex(ComboChannelsPerLed->findData(m.channelsPerLed));
    // The corner is widened to int because the item data was stored as int.
    ComboCorner->setCurrentIndex(ComboCorner->findData(int{m.corner}));
    const auto order = std::find(AxisOrders.begin(), AxisOrders.end(), m.order);
    ComboOrder->setCurrentIndex(static_cast<int>(order - AxisOrders.begin()));
    ComboZigZag->setCurrentIndex(ComboZigZag->findData(static_cast<int>(m.zigZag)));
    SpinRed->setValue(m.colour.r);
    SpinGreen->setValue(m.colour.g);
    SpinBlue->setValue(m.colour.b);
    // The colour is editable only with three channels per LED; otherwise the boxes still show the
    // stored colour but are disabled.
    for (QSpinBox* box : {SpinRed, SpinGreen, SpinBlue})
        box->setEnabled(m.channelsPerLed == 3);
    LabelMapWords->setText(QString::fromStdString(m.words()));
}

ChannelMap::Map ChannelMapBox::mapOfControls(const ChannelMap::Map& current) const
{
    // Starts from the caller's map so that anything without a control here survives the round
    // trip.
    ChannelMap::Map m = current;
    m.startChannel = SpinStartChannel->value();
    m.channelsPerLed = ComboChannelsPerLed->currentData().toInt();
    m.corner = static_cast<std::uint8_t>(ComboCorner->currentData().toInt());
    const int order = ComboOrder->currentIndex();
    // With nothing selected the index is -1; the order of the current map is then kept instead of
    // reading outside the array.
    if (order >= 0 && order < static_cast<int>(AxisOrders.size()))
        m.order = AxisOrders[static_cast<std::size_t>(order)];
    m.zigZag = static_cast<ChannelMap::ZigZag>(ComboZigZag->currentData().toInt());
    m.colour = {static_cast<std::uint8_t>(SpinRed->value()),
                static_cast<std::uint8_t>(SpinGreen->value()),
                static_cast<std::uint8_t>(SpinBlue->value())};
    return m;
}

std::optional<ChannelMap::Map> ChannelMapBox::withChosenPreset(const ChannelMap::Map& current) const
{
    const auto& presets = ChannelMap::presets();
    // No selection gives -1, which becomes a huge number as size_t. The one comparison below
    // therefore catches both that case and "Own order".
    const auto index = static_cast<std::size_t>(ComboMapPreset->currentIndex());
    if (index >= presets.size())
        return std::nullopt;
    // A preset is an order of the LEDs: the start channel, RGB and the colour stay as set.
    const ChannelMap::Map& p = presets[index].map;
    ChannelMap::Map m = current;
    m.corner = p.corner;
    m.order = p.order;
    m.zigZag = p.zigZag;
    return m;
}
