#include "ExportOptionsDialog.h"

#include "CHeaderFormat.h"
#include "FseqFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

using ChannelMap::Axis;
using ChannelMap::ZigZag;

// The six orders of the axes, fastest first, as the axes combo lists them.
constexpr std::array<std::array<Axis, 3>, 6> AxisOrders{{
    {Axis::X, Axis::Y, Axis::Z},
    {Axis::X, Axis::Z, Axis::Y},
    {Axis::Y, Axis::X, Axis::Z},
    {Axis::Y, Axis::Z, Axis::X},
    {Axis::Z, Axis::X, Axis::Y},
    {Axis::Z, Axis::Y, Axis::X},
}};

QString axisName(Axis a)
{
    return QString(QChar(u'x' + static_cast<int>(a)));
}

QString cornerName(int corner)
{
    using namespace ChannelMap;
    return QStringLiteral("%1-%2-%3")
        .arg(corner & Back ? QStringLiteral("back") : QStringLiteral("front"),
             corner & Top ? QStringLiteral("top") : QStringLiteral("bottom"),
             corner & Right ? QStringLiteral("right") : QStringLiteral("left"));
}

QSpinBox* spin(const char* name, int low, int high, int value)
{
    auto* s = new QSpinBox;
    s->setObjectName(QLatin1String(name));
    s->setRange(low, high);
    s->setValue(value);
    return s;
}

// The same order of the LEDs, whatever the channels.
bool sameOrder(const ChannelMap::Map& a, const ChannelMap::Map& b)
{
    return a.corner == b.corner && a.order == b.order && a.zigZag == b.zigZag;
}

} // namespace

QString ExportOptionsForm::title() const
{
    switch (kind) {
    case Kind::Fseq:
        return QStringLiteral("FSEQ export options");
    case Kind::Header:
        return QStringLiteral("C header export options");
    case Kind::FseqImportMap:
        break;
    }
    return QStringLiteral("Channel map of the FSEQ file");
}

bool ExportOptionsForm::exec(QWidget* owner)
{
    ExportOptionsDialog dialog(kind, options, owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options = dialog.options();
    return true;
}

ExportOptionsDialog::ExportOptionsDialog(ExportOptionsForm::Kind kind, const ExportOptions& offered,
                                         QWidget* parent)
    : QDialog(parent), m_kind(kind), m_offered(offered)
{
    setObjectName(QStringLiteral("ExportOptionsDialog"));
    setWindowTitle(ExportOptionsForm(kind, offered).title());
    auto* layout = new QVBoxLayout(this);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (kind == ExportOptionsForm::Kind::Header)
        buildHeader(offered.header);
    else
        buildFseq(offered.fseq);
    layout->addWidget(Buttons);
}

void ExportOptionsDialog::buildFseq(const FseqOptions& fseq)
{
    auto* form = new QFormLayout;
    static_cast<QVBoxLayout*>(layout())->addLayout(form);
    SpinStep = spin("SpinStep", FseqFormat::MinStepMs, FseqFormat::MaxStepMs,
                    fseq.stepMs == FseqFormat::ExactStep ? FseqOptions{}.stepMs : fseq.stepMs);
    SpinStep->setSuffix(QStringLiteral(" ms"));
    form->addRow(QStringLiteral("Step time:"), SpinStep);
    CheckBoxZstd = new QCheckBox(QStringLiteral("zstd-compressed"));
    CheckBoxZstd->setObjectName(QStringLiteral("CheckBoxZstd"));
    CheckBoxZstd->setChecked(fseq.zstd);
    form->addRow(QString(), CheckBoxZstd);
    if (m_kind == ExportOptionsForm::Kind::FseqImportMap) {
        // A file being read has its own step time and compression.
        form->setRowVisible(SpinStep, false);
        form->setRowVisible(CheckBoxZstd, false);
        auto* why = new QLabel(QStringLiteral(
            "This file does not say how its channels reach the cube's LEDs. Choose the map it "
            "was made with."));
        why->setObjectName(QStringLiteral("LabelImportMap"));
        why->setWordWrap(true);
        form->addRow(why);
    }

    auto* mapBox = new QGroupBox(QStringLiteral("Channel map"));
    auto* mapForm = new QFormLayout(mapBox);
    static_cast<QVBoxLayout*>(layout())->addWidget(mapBox);
    const ChannelMap::Map& map = fseq.map;
    SpinStartChannel = spin("SpinStartChannel", 1, ChannelMap::MaxStartChannel, map.startChannel);
    mapForm->addRow(QStringLiteral("Start channel:"), SpinStartChannel);
    ComboChannels = new QComboBox;
    ComboChannels->setObjectName(QStringLiteral("ComboChannels"));
    ComboChannels->addItem(QStringLiteral("1 (single colour)"), 1);
    ComboChannels->addItem(QStringLiteral("3 (RGB nodes)"), 3);
    ComboChannels->setCurrentIndex(map.channelsPerLed == 3 ? 1 : 0);
    mapForm->addRow(QStringLiteral("Channels per LED:"), ComboChannels);

    ComboPreset = new QComboBox;
    ComboPreset->setObjectName(QStringLiteral("ComboPreset"));
    for (const ChannelMap::Preset& p : ChannelMap::presets())
        ComboPreset->addItem(QString::fromStdString(p.name));
    // Shown when the order matches no preset; choosing it changes nothing.
    ComboPreset->addItem(QStringLiteral("Custom"));
    mapForm->addRow(QStringLiteral("Order:"), ComboPreset);
    ComboCorner = new QComboBox;
    ComboCorner->setObjectName(QStringLiteral("ComboCorner"));
    for (int c = 0; c < 8; ++c)
        ComboCorner->addItem(cornerName(c));
    ComboCorner->setCurrentIndex(map.corner);
    mapForm->addRow(QStringLiteral("First LED:"), ComboCorner);
    ComboAxes = new QComboBox;
    ComboAxes->setObjectName(QStringLiteral("ComboAxes"));
    for (const auto& order : AxisOrders) {
        ComboAxes->addItem(QStringLiteral("%1 fastest, then %2, then %3")
                               .arg(axisName(order[0]), axisName(order[1]), axisName(order[2])));
        if (order == map.order)
            ComboAxes->setCurrentIndex(ComboAxes->count() - 1);
    }
    mapForm->addRow(QStringLiteral("Axes:"), ComboAxes);
    ComboZigZag = new QComboBox;
    ComboZigZag->setObjectName(QStringLiteral("ComboZigZag"));
    ComboZigZag->addItems({QStringLiteral("none"), QStringLiteral("on the fastest axis"),
                           QStringLiteral("on the middle axis"),
                           QStringLiteral("on the fastest and the middle axis")});
    ComboZigZag->setCurrentIndex(static_cast<int>(map.zigZag));
    mapForm->addRow(QStringLiteral("Zig-zag:"), ComboZigZag);

    auto* colour = new QHBoxLayout;
    SpinRed = spin("SpinRed", 0, 255, map.colour.r);
    SpinGreen = spin("SpinGreen", 0, 255, map.colour.g);
    SpinBlue = spin("SpinBlue", 0, 255, map.colour.b);
    // The row's label names all three; a screen reader needs each one's own.
    SpinRed->setAccessibleName(QStringLiteral("Red"));
    SpinGreen->setAccessibleName(QStringLiteral("Green"));
    SpinBlue->setAccessibleName(QStringLiteral("Blue"));
    for (QSpinBox* s : {SpinRed, SpinGreen, SpinBlue})
        colour->addWidget(s);
    mapForm->addRow(QStringLiteral("RGB colour of lit LEDs:"), colour);
    LabelMap = new QLabel;
    LabelMap->setObjectName(QStringLiteral("LabelMap"));
    LabelMap->setWordWrap(true);
    mapForm->addRow(LabelMap);

    connect(ComboPreset, &QComboBox::currentIndexChanged, this, &ExportOptionsDialog::presetChosen);
    for (QComboBox* c : {ComboChannels, ComboCorner, ComboAxes, ComboZigZag})
        connect(c, &QComboBox::currentIndexChanged, this, &ExportOptionsDialog::mapChanged);
    connect(SpinStartChannel, &QSpinBox::valueChanged, this, &ExportOptionsDialog::mapChanged);
    mapChanged();
}

void ExportOptionsDialog::buildHeader(const CHeaderOptions& header)
{
    auto* form = new QFormLayout;
    static_cast<QVBoxLayout*>(layout())->addLayout(form);
    EditName = new QLineEdit(header.name);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->setMaxLength(63);
    form->addRow(QStringLiteral("Name prefix:"), EditName);
    LabelNameHint = new QLabel;
    LabelNameHint->setObjectName(QStringLiteral("LabelNameHint"));
    LabelNameHint->setWordWrap(true);
    form->addRow(LabelNameHint);
    CheckBoxProgmem = new QCheckBox(QStringLiteral("PROGMEM (data in flash on AVR)"));
    CheckBoxProgmem->setObjectName(QStringLiteral("CheckBoxProgmem"));
    CheckBoxProgmem->setChecked(header.progmem);
    form->addRow(QString(), CheckBoxProgmem);
    ComboBitOrder = new QComboBox;
    ComboBitOrder->setObjectName(QStringLiteral("ComboBitOrder"));
    ComboBitOrder->addItems(
        {QStringLiteral("LSB: bit 0 is column 0"), QStringLiteral("MSB: bit 7 is column 0")});
    ComboBitOrder->setCurrentIndex(header.msbFirst ? 1 : 0);
    form->addRow(QStringLiteral("Bit order:"), ComboBitOrder);
    connect(EditName, &QLineEdit::textChanged, this, &ExportOptionsDialog::nameChanged);
    nameChanged();
}

ChannelMap::Map ExportOptionsDialog::shownMap() const
{
    ChannelMap::Map map = m_offered.fseq.map;
    map.startChannel = SpinStartChannel->value();
    map.channelsPerLed = ComboChannels->currentData().toInt();
    map.corner = static_cast<std::uint8_t>(ComboCorner->currentIndex());
    map.order = AxisOrders[static_cast<std::size_t>(ComboAxes->currentIndex())];
    map.zigZag = static_cast<ZigZag>(ComboZigZag->currentIndex());
    map.colour = {static_cast<std::uint8_t>(SpinRed->value()),
                  static_cast<std::uint8_t>(SpinGreen->value()),
                  static_cast<std::uint8_t>(SpinBlue->value())};
    return map;
}

void ExportOptionsDialog::mapChanged()
{
    const ChannelMap::Map map = shownMap();
    const auto& presets = ChannelMap::presets();
    int preset = static_cast<int>(presets.size()); // "Custom"
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (sameOrder(presets[i].map, map)) {
            preset = static_cast<int>(i);
            break;
        }
    {
        const QSignalBlocker quiet(ComboPreset);
        ComboPreset->setCurrentIndex(preset);
    }
    for (QSpinBox* s : {SpinRed, SpinGreen, SpinBlue})
        s->setEnabled(map.channelsPerLed == 3);
    LabelMap->setText(QString::fromStdString(map.words()));
}

void ExportOptionsDialog::presetChosen(int index)
{
    const auto& presets = ChannelMap::presets();
    if (index < 0 || index >= static_cast<int>(presets.size()))
        return;
    const ChannelMap::Map& map = presets[static_cast<std::size_t>(index)].map;
    {
        const QSignalBlocker a(ComboCorner), b(ComboAxes), c(ComboZigZag);
        ComboCorner->setCurrentIndex(map.corner);
        for (std::size_t i = 0; i < AxisOrders.size(); ++i)
            if (AxisOrders[i] == map.order)
                ComboAxes->setCurrentIndex(static_cast<int>(i));
        ComboZigZag->setCurrentIndex(static_cast<int>(map.zigZag));
    }
    mapChanged();
}

void ExportOptionsDialog::nameChanged()
{
    const bool valid = CHeaderFormat::validName(EditName->text());
    LabelNameHint->setText(valid ? QString()
                                 : QStringLiteral("The prefix must be a C name: letters, digits "
                                                  "and underscores, not starting with a digit "
                                                  "or \"__\"."));
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(valid);
    // The hint comes and goes while the dialog is open: the dialog grows to show it whole
    // instead of squeezing it under the field below.
    if (isVisible()) {
        layout()->activate();
        const int needed =
            std::max(layout()->totalHeightForWidth(width()), layout()->totalMinimumSize().height());
        if (needed > height())
            resize(width(), needed);
    }
}

ExportOptions ExportOptionsDialog::options() const
{
    ExportOptions o = m_offered;
    if (m_kind == ExportOptionsForm::Kind::Fseq) {
        o.fseq.stepMs = SpinStep->value();
        o.fseq.zstd = CheckBoxZstd->isChecked();
        o.fseq.map = shownMap();
    } else if (m_kind == ExportOptionsForm::Kind::FseqImportMap) {
        o.fseq.map = shownMap();
    } else {
        // A name the OK button would not take keeps the offered one.
        if (CHeaderFormat::validName(EditName->text()))
            o.header.name = EditName->text();
        o.header.progmem = CheckBoxProgmem->isChecked();
        o.header.msbFirst = ComboBitOrder->currentIndex() == 1;
    }
    return o;
}
