// The export's options: the dialog that offers them, the settings that keep them, and the
// Animation window's export that writes with them.
#include "TimelineFixture.h"

#include "CHeaderFormat.h"
#include "ConvertOptions.h"
#include "ExportOptionsDialog.h"
#include "FseqFormat.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QSettings programSettings()
{
    return QSettings(QStringLiteral("Vellmoor"), QStringLiteral("Vellmoor"));
}

ExportOptions nonDefaultOptions()
{
    ExportOptions o;
    o.fseq.stepMs = 40;
    o.fseq.zstd = true;
    o.fseq.map.startChannel = 5;
    o.fseq.map.channelsPerLed = 3;
    o.fseq.map.colour = {10, 20, 30};
    EXPECT_TRUE(o.fseq.map.setOrderText("fbl-YXz"));
    o.header = {.name = QStringLiteral("snow"), .progmem = true, .msbFirst = true};
    return o;
}

int presetIndex(const std::string& name)
{
    const auto& presets = ChannelMap::presets();
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return static_cast<int>(i);
    ADD_FAILURE() << "no preset " << name;
    return 0;
}

TEST(ExportOptionsDialog, FseqShowsTheOfferedOptionsAndHandsBackTheShownOnes)
{
    const ExportOptions offered = nonDefaultOptions();
    ExportOptionsDialog d(ExportOptionsForm::Kind::Fseq, offered);
    EXPECT_EQ(d.windowTitle(), "FSEQ export options");
    EXPECT_EQ(d.SpinStep->value(), 40);
    EXPECT_TRUE(d.CheckBoxZstd->isChecked());
    EXPECT_EQ(d.SpinStartChannel->value(), 5);
    EXPECT_EQ(d.ComboChannels->currentText(), "3 (RGB nodes)");
    EXPECT_EQ(d.ComboPreset->currentText(), "Vertical strings from front-bottom-left");
    EXPECT_EQ(d.SpinRed->value(), 10);
    EXPECT_EQ(d.SpinBlue->value(), 30);
    EXPECT_TRUE(d.SpinGreen->isEnabled());
    EXPECT_EQ(d.LabelMap->text().toStdString(), offered.fseq.map.words());
    EXPECT_EQ(d.EditName, nullptr) << "only the format's own options";
    EXPECT_EQ(d.options(), offered);

    // A preset sets the whole order and keeps the channels.
    d.ComboPreset->setCurrentIndex(presetIndex("Horizontal layers from back-bottom-right"));
    ChannelMap::Map expected = offered.fseq.map;
    expected.corner = ChannelMap::Back | ChannelMap::Right;
    expected.order = {ChannelMap::Axis::X, ChannelMap::Axis::Z, ChannelMap::Axis::Y};
    expected.zigZag = ChannelMap::ZigZag::Both;
    EXPECT_EQ(d.options().fseq.map, expected);
    EXPECT_EQ(d.ComboCorner->currentText(), "back-bottom-right");
    EXPECT_EQ(d.LabelMap->text().toStdString(), expected.words());

    // An order no preset has shows as "Custom"; back at a preset's, the preset shows again.
    d.ComboZigZag->setCurrentIndex(0);
    EXPECT_EQ(d.ComboPreset->currentText(), "Custom");
    expected.zigZag = ChannelMap::ZigZag::None;
    EXPECT_EQ(d.options().fseq.map, expected);
    d.ComboCorner->setCurrentIndex(ChannelMap::Top);
    d.ComboAxes->setCurrentIndex(0);
    EXPECT_EQ(d.ComboPreset->currentText(), "Vellmoor order");

    // One channel per LED has no colour to choose.
    d.ComboChannels->setCurrentIndex(0);
    EXPECT_FALSE(d.SpinRed->isEnabled());
    d.SpinStep->setValue(100);
    d.CheckBoxZstd->setChecked(false);
    d.SpinStartChannel->setValue(1);
    const ExportOptions chosen = d.options();
    EXPECT_EQ(chosen.fseq.stepMs, 100);
    EXPECT_FALSE(chosen.fseq.zstd);
    EXPECT_EQ(chosen.fseq.map.startChannel, 1);
    EXPECT_EQ(chosen.fseq.map.channelsPerLed, 1);
    EXPECT_EQ(chosen.fseq.map.orderText(), "ftl-xyz");
    EXPECT_EQ(chosen.header, offered.header) << "the other format's half stays";
}

TEST(ExportOptionsDialog, HeaderTakesOnlyAPrefixThatNamesCArrays)
{
    const ExportOptions offered = nonDefaultOptions();
    ExportOptionsDialog d(ExportOptionsForm::Kind::Header, offered);
    QPushButton* ok = d.Buttons->button(QDialogButtonBox::Ok);
    EXPECT_EQ(d.windowTitle(), "C header export options");
    EXPECT_EQ(d.EditName->text(), "snow");
    EXPECT_TRUE(d.CheckBoxProgmem->isChecked());
    EXPECT_EQ(d.ComboBitOrder->currentText(), "MSB: bit 7 is column 0");
    EXPECT_EQ(d.SpinStep, nullptr);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(d.options(), offered);

    for (const char* bad : {"", "9lives", "__x", "a-b", "snow man"}) {
        d.EditName->setText(QString::fromUtf8(bad));
        EXPECT_FALSE(ok->isEnabled()) << bad;
        EXPECT_FALSE(d.LabelNameHint->text().isEmpty()) << bad;
        EXPECT_EQ(d.options().header.name, "snow") << bad;
    }
    d.EditName->setText(QStringLiteral("rain_2"));
    d.CheckBoxProgmem->setChecked(false);
    d.ComboBitOrder->setCurrentIndex(0);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(d.LabelNameHint->text().isEmpty());
    const ExportOptions chosen = d.options();
    EXPECT_EQ(chosen.header, (CHeaderOptions{.name = QStringLiteral("rain_2")}));
    EXPECT_EQ(chosen.fseq, offered.fseq);
}

// Once the dialog is up, `act` works it as a user would.
void whenShown(std::function<void(ExportOptionsDialog&)> act)
{
    QTimer::singleShot(0, [act = std::move(act)] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<ExportOptionsDialog*>(w); d && d->isVisible()) {
                act(*d);
                return;
            }
        ADD_FAILURE() << "no options dialog shown";
    });
}

TEST(ExportOptionsDialog, TheFormRunsItModallyAndTakesTheChoicesOnlyOnOk)
{
    ExportOptionsForm form(ExportOptionsForm::Kind::Header, ExportOptions{});
    whenShown([](ExportOptionsDialog& d) {
        EXPECT_TRUE(d.isModal());
        d.EditName->setText(QStringLiteral("lamp"));
        d.Buttons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(form.exec(nullptr));
    EXPECT_EQ(form.options.header.name, "lamp");

    whenShown([](ExportOptionsDialog& d) {
        d.EditName->setText(QStringLiteral("other"));
        d.CheckBoxProgmem->setChecked(true);
        d.Buttons->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(form.exec(nullptr));
    EXPECT_EQ(form.options.header, (CHeaderOptions{.name = QStringLiteral("lamp")}));
}

TEST(ExportOptionsSettings, KeepTheOptionsAndFallBackPerValueOnDamage)
{
    QSettings s = programSettings();
    s.remove(QStringLiteral("export"));
    EXPECT_EQ(ExportOptions::load(s), ExportOptions{});
    const ExportOptions kept = nonDefaultOptions();
    kept.save(s);
    EXPECT_EQ(ExportOptions::load(s), kept);

    const struct
    {
        const char* key;
        QVariant value;
    } damaged[] = {
        {"fseqStepMs", 9},         {"fseqStepMs", 101},         {"fseqStepMs", "fast"},
        {"fseqStartChannel", 0},   {"fseqStartChannel", 65537}, {"fseqChannelsPerLed", 2},
        {"fseqOrder", "ftl-xyZ"},  {"fseqOrder", "sideways"},   {"fseqColour", "1,2"},
        {"fseqColour", "1,2,256"}, {"headerName", "9lives"},    {"headerName", "__x"},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.key);
        s.remove(QStringLiteral("export"));
        ExportOptions{}.save(s);
        s.setValue(QStringLiteral("export/") + QLatin1String(c.key), c.value);
        EXPECT_EQ(ExportOptions::load(s), ExportOptions{});
    }
    s.remove(QStringLiteral("export"));
}

class ExportThroughTheWindow : public TimelineFixture
{
protected:
    QTemporaryDir dir;

    void SetUp() override
    {
        programSettings().remove(QStringLiteral("export"));
        TimelineFixture::SetUp();
    }
    void TearDown() override
    {
        TimelineFixture::TearDown();
        programSettings().remove(QStringLiteral("export"));
    }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Exports under `name`, answering the options dialog with `answer`.
    void exportAs(const QString& name, std::function<bool(OptionsForm&)> answer)
    {
        dialogs.chosenFiles = {dir.filePath(name)};
        dialogs.optionAnswers = {std::move(answer)};
        t->ButtonExport->click();
    }
};

// The header's unique id is the time of writing.
QByteArray withoutId(const QByteArray& fseq)
{
    return fseq.left(24) + fseq.mid(32);
}

TEST_F(ExportThroughTheWindow, TheChosenFseqOptionsReachTheFileAndAreOfferedNextTime)
{
    openTimeline();
    // At a 40 ms step: 60 ms takes the steps at 0 and 40, 50 ms the one at 80, 10 ms none,
    // 80 ms those at 120 and 160.
    Sequence s = sequenceOf(4, 60);
    s.setDuration(1, 50);
    s.setDuration(2, 10);
    s.setDuration(3, 80);
    setSequence(s);
    ExportOptions chosen;
    chosen.fseq.stepMs = 40;
    chosen.fseq.zstd = true;
    chosen.fseq.map.channelsPerLed = 3;
    chosen.fseq.map.colour = {0, 0, 200};
    chosen.fseq.map.startChannel = 2;
    ASSERT_TRUE(chosen.fseq.map.setOrderText("fbl-YXz"));

    ExportOptions offered;
    bool firstKind = false;
    exportAs(QStringLiteral("show.fseq"), [&](OptionsForm& f) {
        auto& form = dynamic_cast<ExportOptionsForm&>(f);
        firstKind = form.kind == ExportOptionsForm::Kind::Fseq;
        offered = form.options;
        form.options.fseq = chosen.fseq;
        return true;
    });
    EXPECT_TRUE(firstKind);
    EXPECT_EQ(offered, ExportOptions{}) << "the defaults before any export";
    EXPECT_EQ(dialogs.optionsAsked, QStringList{"FSEQ export options"});

    const QByteArray file = readFile(dir.filePath("show.fseq"));
    ASSERT_GT(file.size(), 32);
    const auto* d = reinterpret_cast<const std::uint8_t*>(file.constData());
    EXPECT_EQ(d[18], 40);
    EXPECT_EQ(d[20] & 0x0f, 1) << "zstd";
    EXPECT_EQ(withoutId(file), withoutId(FseqFormat::toBytes(s, 0, chosen.fseq)));
    Sequence expected({s.frame(0), s.frame(1), s.frame(3)});
    expected.setDuration(0, 80);
    expected.setDuration(1, 40);
    expected.setDuration(2, 80);
    EXPECT_EQ(
        FseqFormat::fromBytes(d, static_cast<std::size_t>(file.size()), chosen.fseq.map).frames(),
        expected.frames());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "1 frame shorter than the 40 ms step was left out");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);

    // Kept in the settings, and offered as they were.
    QSettings settings = programSettings();
    EXPECT_EQ(ExportOptions::load(settings).fseq, chosen.fseq);
    exportAs(QStringLiteral("again.fseq"), [&](OptionsForm& f) {
        offered = dynamic_cast<ExportOptionsForm&>(f).options;
        return true;
    });
    EXPECT_EQ(offered.fseq, chosen.fseq);
    EXPECT_EQ(withoutId(readFile(dir.filePath("again.fseq"))), withoutId(file));
}

TEST_F(ExportThroughTheWindow, CancellingTheOptionsWritesNothingAndKeepsTheLastOptions)
{
    openTimeline();
    setSequence(sequenceOf(2, 100));
    exportAs(QStringLiteral("show.fseq"), [](OptionsForm& f) {
        dynamic_cast<ExportOptionsForm&>(f).options.fseq.stepMs = 50;
        return false;
    });
    EXPECT_FALSE(QFile::exists(dir.filePath("show.fseq")));
    EXPECT_TRUE(dialogs.messages.empty());
    QSettings settings = programSettings();
    EXPECT_EQ(ExportOptions::load(settings), ExportOptions{});
}

TEST_F(ExportThroughTheWindow, HeadersWithTwoPrefixesCarryTheChosenNamesAndLayout)
{
    openTimeline();
    const Sequence a = sequenceOf(2, 100);
    const Sequence b = sequenceOf(3, 250);
    const CHeaderOptions first{.name = QStringLiteral("first"), .progmem = true, .msbFirst = true};
    const CHeaderOptions second{.name = QStringLiteral("second")};

    setSequence(a);
    CHeaderOptions offered;
    exportAs(QStringLiteral("first.h"), [&](OptionsForm& f) {
        auto& form = dynamic_cast<ExportOptionsForm&>(f);
        EXPECT_EQ(form.kind, ExportOptionsForm::Kind::Header);
        offered = form.options.header;
        form.options.header = first;
        return true;
    });
    EXPECT_EQ(offered, CHeaderOptions{}) << "\"vellmoor\", LSB, no PROGMEM";
    setSequence(b);
    exportAs(QStringLiteral("second.h"), [&](OptionsForm& f) {
        auto& form = dynamic_cast<ExportOptionsForm&>(f);
        offered = form.options.header;
        form.options.header = second;
        return true;
    });
    EXPECT_EQ(offered, first);
    EXPECT_EQ(dialogs.optionsAsked,
              (QStringList{"C header export options", "C header export options"}));
    // These bytes are what the header compile test builds together as C89, C99 and C++.
    EXPECT_EQ(readFile(dir.filePath("first.h")), CHeaderFormat::toBytes(a, first));
    EXPECT_EQ(readFile(dir.filePath("second.h")), CHeaderFormat::toBytes(b, second));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ExportThroughTheWindow, AnFseqWithoutItsMapAsksForItOnOpeningAndOffersTheLastChoice)
{
    openTimeline();
    const Sequence s = sequenceOf(3, 100);
    ChannelMap::Map rgb10;
    rgb10.channelsPerLed = 3;
    rgb10.startChannel = 10;
    ASSERT_TRUE(rgb10.setOrderText("fbl-YXz"));
    const QByteArray own = FseqFormat::toBytes(s, 1, FseqOptions{.map = rgb10});
    // Another program's file with the same channels: our header's code changed to one no
    // reader knows, so it is skipped like any foreign note.
    QByteArray foreign = own;
    const qsizetype at = foreign.indexOf("vmfbl-YXz;10;3;");
    ASSERT_GT(at, 0);
    foreign.replace(at, 2, "xx");
    auto writeTo = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };
    const QString foreignPath = writeTo(QStringLiteral("foreign.fseq"), foreign);
    const QString ownPath = writeTo(QStringLiteral("own.fseq"), own);
    auto open = [&](const QString& path) {
        dialogs.choices = {1}; // whatever was edited is thrown away
        dialogs.chosenFiles = {path};
        t->ButtonOpen->click();
    };

    ChannelMap::Map offered;
    bool mapOnly = false;
    dialogs.optionAnswers = {[&](OptionsForm& f) {
        auto& form = dynamic_cast<ExportOptionsForm&>(f);
        mapOnly = form.kind == ExportOptionsForm::Kind::FseqImportMap;
        offered = form.options.fseq.map;
        form.options.fseq.map = rgb10;
        return true;
    }};
    open(foreignPath);
    EXPECT_TRUE(mapOnly);
    EXPECT_EQ(dialogs.optionsAsked, QStringList{"Channel map of the FSEQ file"});
    EXPECT_EQ(offered, ChannelMap::Map{}) << "today's order before any choice";
    EXPECT_EQ(sequence().frames(), s.frames());

    // The next time the last choice is offered; Cancel opens nothing.
    setSequence(sequenceOf(1, 70));
    dialogs.optionAnswers = {[&](OptionsForm& f) {
        offered = dynamic_cast<ExportOptionsForm&>(f).options.fseq.map;
        return false;
    }};
    open(foreignPath);
    EXPECT_EQ(offered, rgb10);
    EXPECT_EQ(sequence().frames(), sequenceOf(1, 70).frames());
    // The export offers the same map.
    ExportOptions exportOffered;
    exportAs(QStringLiteral("again.fseq"), [&](OptionsForm& f) {
        exportOffered = dynamic_cast<ExportOptionsForm&>(f).options;
        return false;
    });
    EXPECT_EQ(exportOffered.fseq.map, rgb10);

    // Our own file carries its map: nothing is asked, and the LEDs are the ones written.
    dialogs.optionsAsked.clear();
    open(ownPath);
    EXPECT_TRUE(dialogs.optionsAsked.isEmpty());
    EXPECT_EQ(sequence().frames(), s.frames());
}

TEST(ExportOptionsDialog, TheImportMapShowsTheMapControlsAloneAndHandsBackTheMap)
{
    ExportOptions offered;
    offered.fseq.stepMs = 40;
    offered.fseq.zstd = true;
    ExportOptionsDialog dialog(ExportOptionsForm::Kind::FseqImportMap, offered);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Channel map of the FSEQ file");
    EXPECT_FALSE(dialog.SpinStep->isVisible());
    EXPECT_FALSE(dialog.CheckBoxZstd->isVisible());
    EXPECT_TRUE(dialog.SpinStartChannel->isVisible());
    dialog.SpinStartChannel->setValue(10);
    const ExportOptions chosen = dialog.options();
    EXPECT_EQ(chosen.fseq.map.startChannel, 10);
    EXPECT_EQ(chosen.fseq.stepMs, 40) << "a read changes no export choice but the map";
    EXPECT_TRUE(chosen.fseq.zstd);
}

TEST(ExportOptionsDialog, TheNameHintShowsWholeBetweenItsFieldAndTheNextRow)
{
    ExportOptionsDialog d(ExportOptionsForm::Kind::Header, ExportOptions{});
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    ASSERT_TRUE(d.LabelNameHint->text().isEmpty());
    d.EditName->setText(QStringLiteral("9lives"));
    QApplication::processEvents();
    const QLabel* hint = d.LabelNameHint;
    ASSERT_FALSE(hint->text().isEmpty());
    // As tall as its wrapped lines need, below the field and above the check box.
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    EXPECT_GE(hint->geometry().top(), d.EditName->geometry().bottom());
    EXPECT_LE(hint->geometry().bottom(), d.CheckBoxProgmem->geometry().top());
}

} // namespace
