#pragma once

#include "ConvertOptions.h"
#include "UserDialogs.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The options of one export, asked after its file name: an .fseq's step time, compression
// and channel map, or a C header's names and layout. Runs through UserDialogs::askOptions.
class ExportOptionsForm : public OptionsForm
{
public:
    enum class Kind
    {
        Fseq,
        Header,
        // Opening an .fseq that does not carry its channel map: the map controls alone.
        FseqImportMap
    };

    ExportOptionsForm(Kind kind, const ExportOptions& offered) : kind(kind), options(offered) {}

    QString title() const override;
    bool exec(QWidget* owner) override;

    const Kind kind;
    // What the dialog offers, and after an accepted run what the user chose. Only the
    // kind's own half is shown and changed.
    ExportOptions options;
};

// The dialog itself. It shows the options it is given and hands back the shown ones, so it
// can be filled and read without running it modally.
class ExportOptionsDialog : public QDialog
{
public:
    ExportOptionsDialog(ExportOptionsForm::Kind kind, const ExportOptions& offered,
                        QWidget* parent = nullptr);

    // The offered options with the shown half replaced by what the controls hold.
    ExportOptions options() const;

    // .fseq
    QSpinBox* SpinStep = nullptr;
    QCheckBox* CheckBoxZstd = nullptr;
    QSpinBox* SpinStartChannel = nullptr;
    QComboBox* ComboChannels = nullptr;
    QComboBox* ComboPreset = nullptr;
    QComboBox* ComboCorner = nullptr;
    QComboBox* ComboAxes = nullptr;
    QComboBox* ComboZigZag = nullptr;
    QSpinBox* SpinRed = nullptr;
    QSpinBox* SpinGreen = nullptr;
    QSpinBox* SpinBlue = nullptr;
    QLabel* LabelMap = nullptr;
    // C header
    QLineEdit* EditName = nullptr;
    QLabel* LabelNameHint = nullptr;
    QCheckBox* CheckBoxProgmem = nullptr;
    QComboBox* ComboBitOrder = nullptr;

    QDialogButtonBox* Buttons = nullptr;

private:
    void buildFseq(const FseqOptions& fseq);
    void buildHeader(const CHeaderOptions& header);
    // The map as the controls describe it.
    ChannelMap::Map shownMap() const;
    // Keeps the preset, the colour's enabling and the words in step with the map's controls.
    void mapChanged();
    void presetChosen(int index);
    void nameChanged();

    const ExportOptionsForm::Kind m_kind;
    const ExportOptions m_offered;
};
