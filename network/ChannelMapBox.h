#pragma once

#include "ChannelMap.h"

#include <QGroupBox>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The network window's "Channel map" box: its controls, and the translation between them and
// a map. The window wires the controls to its own handlers; this box decides nothing.
class ChannelMapBox : public QGroupBox
{
public:
    explicit ChannelMapBox(QWidget* parent = nullptr);

    QComboBox* ComboMapPreset = nullptr;
    QSpinBox* SpinStartChannel = nullptr;
    QComboBox* ComboChannelsPerLed = nullptr;
    QComboBox* ComboCorner = nullptr;
    QComboBox* ComboOrder = nullptr;
    QComboBox* ComboZigZag = nullptr;
    QSpinBox* SpinRed = nullptr;
    QSpinBox* SpinGreen = nullptr;
    QSpinBox* SpinBlue = nullptr;
    QLabel* LabelMapWords = nullptr;
    QPushButton* ButtonIdentify = nullptr; // checked while it runs

    // Puts the map into the controls; that is no change of the map, so no control signals it.
    void showMap(const ChannelMap::Map& map);
    // The map the controls describe; what they do not hold is taken from `current`.
    ChannelMap::Map mapOfControls(const ChannelMap::Map& current) const;
    // The map in the order of the preset the combo shows; nothing while it shows "Own order".
    std::optional<ChannelMap::Map> withChosenPreset(const ChannelMap::Map& current) const;
};
