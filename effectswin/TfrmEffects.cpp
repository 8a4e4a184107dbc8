/*
 * Lets the user choose an effect, set its parameters, preview it in the editor and insert it. Each
 * registered effect has a list row, a stacked page and an entry in m_controls; the row number also
 * indexes effects::all(), so list, stack and registry must keep one order. Changes to the list,
 * the parameters, the seed, the frames or the duration run saveSettings and then changed, which
 * checks the parameters and restarts or pauses a ticked preview. m_problem carries the outcome of
 * that check to the controls, and an empty one means the effect can run.
 */
#include "TfrmEffects.h"

#include "EffectRegistry.h"
#include "EffectRender.h"
#include "FormBuilder.h"
#include "HandlerGuard.h"
#include "ParamControls.h"
#include "ProgramSettings.h"
#include "TfrmLEDProject.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>

using effects::ParamSpec;
using effects::ParamType;
using form::named;

using namespace paramcontrols;

namespace {

// The program's settings file, the one the network window uses too.
QSpinBox* spin(const char* name, int low, int high)
{
    auto* box = named(new QSpinBox, name);
    box->setRange(low, high);
    // One change when the user is done typing, not one per digit.
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

TfrmEffects::TfrmEffects(TfrmLEDProject& mainWindow, SequenceDocument& document,
                         QUndoStack& undoStack, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_main(mainWindow), m_document(document), m_undoStack(undoStack),
      m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmEffects"));
    setWindowTitle(QStringLiteral("Effects"));
    {
        // The inner scope closes the settings object as soon as the values are read.
        QSettings s = programSettings();
        m_settings = EffectsSettings::load(s);
    }
    m_progress = std::make_unique<DialogInsertProgress>(this);
    // The order matters: the handlers need the widgets to exist, showSettings fills them, and
    // changed then checks what they hold and sets the state of the buttons.
    buildComponents();
    wireHandlers();
    showSettings();
    changed();
}

TfrmEffects::~TfrmEffects()
{
    // The editor outlives this window; it must not keep showing a preview nobody plays.
    PreviewTimer->stop();
    m_preview.reset();
    m_insert.reset();
    m_progress.reset();
    // Disconnecting before endPreview keeps a previewEnded signal from calling back into a window
    // that is being torn down.
    disconnect(&m_main, nullptr, this, nullptr);
    m_main.endPreview();
}

void TfrmEffects::buildComponents()
{
    ListEffects = named(new QListWidget, "ListEffects");
    StackParams = named(new QStackedWidget, "StackParams");
    // Row and page are added in the same pass, so row n of the list always belongs to page n of
    // the stack.
    for (const effects::Effect* e : effects::all()) {
        ListEffects->addItem(e->listName());
        StackParams->addWidget(buildPage(*e));
    }
    ListEffects->setFixedWidth(ListEffects->sizeHintForColumn(0) + 32);

    LabelDescription = named(new QLabel, "LabelDescription");
    LabelDescription->setWordWrap(true);
    LabelDescription->setTextFormat(Qt::PlainText);

    // The spin box holds an int, so MaxSeed has to fit in one.
    SpinSeed = spin("SpinSeed", 0, static_cast<int>(effects::RenderSpec::MaxSeed));
    SpinFrames = spin("SpinFrames", effects::RenderSpec::MinFrames, effects::RenderSpec::MaxFrames);
    SpinDuration = spin("SpinDuration", effects::RenderSpec::MinDurationMs,
                        effects::RenderSpec::MaxDurationMs);
    CheckBoxPreview = named(new QCheckBox(QStringLiteral("Preview")), "CheckBoxPreview");
    ButtonInsert = named(new QPushButton(QStringLiteral("Insert")), "ButtonInsert");

    LabelMessage = named(new QLabel, "LabelMessage");
    LabelMessage->setWordWrap(true);
    // The formula's messages quote the user's text; never read as markup.
    LabelMessage->setTextFormat(Qt::PlainText);
    LabelMessage->setStyleSheet(QStringLiteral("color: #b00000"));
    LabelStatus = named(new QLabel, "LabelStatus");
    LabelStatus->setTextFormat(Qt::PlainText);

    PreviewTimer = named(new QTimer(this), "PreviewTimer");
    // Fires once per start, so whoever handles the timeout must start it again for the next frame.
    // The precise type avoids the few percent of drift a coarse timer may have, which would show
    // as uneven playback.
    PreviewTimer->setSingleShot(true);
    PreviewTimer->setTimerType(Qt::PreciseTimer);
    InsertTimer = named(new QTimer(this), "InsertTimer");
    InsertTimer->setInterval(10);

    auto* right = new QVBoxLayout;
    right->addWidget(LabelDescription);
    right->addWidget(StackParams);
    auto* common = new QFormLayout;
    common->addRow(QStringLiteral("Seed"), SpinSeed);
    common->addRow(QStringLiteral("Frames"), SpinFrames);
    common->addRow(QStringLiteral("Frame duration (ms)"), SpinDuration);
    buildBeatControls(common);
    right->addLayout(common);
    auto* actions = new QHBoxLayout;
    actions->addWidget(CheckBoxPreview);
    actions->addStretch(1);
    actions->addWidget(ButtonInsert);
    right->addLayout(actions);
    right->addWidget(LabelMessage);
    right->addWidget(LabelStatus);
    right->addStretch(1);

    auto* columns = new QHBoxLayout(this);
    columns->addWidget(ListEffects);
    columns->addLayout(right, 1);
    resize(560, 420);
}

QWidget* TfrmEffects::buildPage(const effects::Effect& effect)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    // Registers each control under effect name and parameter key. parameterControl finds it there
    // later, and wireHandlers walks the same map to connect it.
    auto& controls = m_controls[effect.name()];
    for (const ParamSpec& spec : effect.params()) {
        QWidget* control = makeControl(spec);
        // Gives object names such as wave.speed, which stay distinct when two effects share a key.
        control->setObjectName(effect.name() + QLatin1Char('.') + spec.key);
        controls[spec.key] = control;
        if (spec.type == ParamType::Bool) {
            form->addRow(control);
        } else if (spec.multiline) {
            // A multi-line editor gets its label on a row above, so it can use the full width of
            // the page.
            form->addRow(new QLabel(spec.label));
            form->addRow(control);
        } else {
            form->addRow(spec.label, control);
        }
    }
    return page;
}

void TfrmEffects::wireHandlers()
{
    using T = TfrmEffects;
    connectHandler(ListEffects, &QListWidget::currentRowChanged, this, &T::ListEffectsChange);
    // This reaches only controls already in m_controls, so the pages must have been built before.
    for (const auto& [name, controls] : m_controls)
        for (const auto& [key, w] : controls)
            paramcontrols::connectChange(w, this, &T::ParameterChange);
    connectHandler(SpinSeed, &QSpinBox::valueChanged, this, &T::SpinSeedChange);
    connectHandler(SpinFrames, &QSpinBox::valueChanged, this, &T::SpinFramesChange);
    connectHandler(SpinDuration, &QSpinBox::valueChanged, this, &T::SpinDurationChange);
    connectHandler(CheckBoxPreview, &QCheckBox::toggled, this, &T::CheckBoxPreviewChange);
    connectHandler(ButtonInsert, &QPushButton::clicked, this, &T::ButtonInsertClick);
    connectHandler(PreviewTimer, &QTimer::timeout, this, &T::PreviewTimerTimer);
    connectHandler(InsertTimer, &QTimer::timeout, this, &T::InsertTimerTimer);
    connectHandler(CheckBoxBeats, &QCheckBox::toggled, this, &T::CheckBoxBeatsChange);
    connectHandler(SpinBeats, &QSpinBox::valueChanged, this, &T::SpinBeatsChange);
    connect(&m_main, &TfrmLEDProject::previewEnded, this,
            [this] { runGuarded([this] { mainPreviewEnded(); }); });
    // An undo or redo from either window changes what the editor holds: the user should
    // see it, not the preview.
    connect(&m_undoStack, &QUndoStack::indexChanged, this, [this] {
        if (previewRunning())
            runGuarded([this] { stopPreview(); });
    });
}

// Copies m_settings into the widgets. Signals are blocked while values are set, and m_loading
// makes saveSettings return at once, so a half-filled window cannot overwrite the stored settings.
void TfrmEffects::showSettings()
{
    m_loading = true;
    for (const effects::Effect* e : effects::all()) {
        const auto& values = m_settings.values[e->name()];
        for (const ParamSpec& spec : e->params()) {
            const auto it = values.find(spec.key);
            setControlText(spec, parameterControl(e->name(), spec.key),
                           it != values.end() ? it->second : spec.valueText(spec.defaultValue));
        }
    }
    for (QSpinBox* box : {SpinSeed, SpinFrames, SpinDuration}) {
        const QSignalBlocker quiet(box);
        box->setValue(box == SpinSeed     ? static_cast<int>(m_settings.spec.seed)
                      : box == SpinFrames ? m_settings.spec.frames
                                          : m_settings.spec.durationMs);
    }
    // Finds the row of the stored effect by name. The loop would run past the last row for an
    // unknown name; EffectsSettings::load prevents that by replacing such a name with the first
    // effect.
    int row = 0;
    for (const effects::Effect* e : effects::all()) {
        if (e->name() == m_settings.effect)
            break;
        ++row;
    }
    {
        const QSignalBlocker quiet(ListEffects);
        ListEffects->setCurrentRow(row);
    }
    // The list's signal was blocked, so ListEffectsChange did not run; the page and the
    // description are set here instead.
    StackParams->setCurrentIndex(row);
    LabelDescription->setText(chosenEffect().description());
    m_loading = false;
}

// Collects the state of all pages, not just the visible one, and writes it out at once. Values go
// through controlText, so a text that does not compile is stored too.
void TfrmEffects::saveSettings()
{
    if (m_loading)
        return;
    m_settings.effect = chosenEffect().name();
    m_settings.spec = renderSpec();
    for (const effects::Effect* e : effects::all())
        for (const ParamSpec& spec : e->params())
            m_settings.values[e->name()][spec.key] =
                controlText(spec, parameterControl(e->name(), spec.key));
    QSettings s = programSettings();
    m_settings.save(s);
}

// Gives null for an unknown effect or key. The reading and writing functions do not accept null,
// so callers take both names from the registry.
QWidget* TfrmEffects::parameterControl(const QString& effect, const QString& key) const
{
    const auto e = m_controls.find(effect);
    if (e == m_controls.end())
        return nullptr;
    const auto c = e->second.find(key);
    return c == e->second.end() ? nullptr : c->second;
}

const effects::Effect& TfrmEffects::chosenEffect() const
{
    // With no row selected currentRow is -1, and the first effect stands in.
    const int row = std::max(0, ListEffects->currentRow());
    return *effects::all()[static_cast<std::size_t>(row)];
}

effects::RenderSpec TfrmEffects::renderSpec() const
{
    effects::RenderSpec spec;
    spec.seed = SpinSeed->value();
    spec.frames = SpinFrames->value();
    spec.durationMs = SpinDuration->value();
    return spec;
}

// Starts from the effect's defaults, puts in what each control holds and then checks the set as a
// whole. The first EffectError ends this, leaves its message in m_problem and gives nullopt. A
// success does not clear an older message, so the caller has to.
std::optional<effects::Params> TfrmEffects::checkedParams()
{
    const effects::Effect& effect = chosenEffect();
    try {
        effects::Params params = effects::Params::defaults(effect);
        for (const ParamSpec& spec : effect.params())
            params.set(effect, spec.key,
                       controlValue(spec, parameterControl(effect.name(), spec.key)));
        effect.check(params);
        return params;
    } catch (const effects::EffectError& e) {
        m_problem = e.message();
    }
    return std::nullopt;
}

// Works from m_problem alone, so it must run after the check that sets it.
void TfrmEffects::refreshControls()
{
    const bool runs = m_problem.isEmpty();
    // A ticked box stays in reach while the effect cannot run, to untick it.
    CheckBoxPreview->setEnabled(runs || CheckBoxPreview->isChecked());
    // Insert also stays off while a run is under way, so a second one cannot start on top of it.
    ButtonInsert->setEnabled(runs && !inserting());
    if (LabelMessage->text() != m_problem)
        LabelMessage->setText(m_problem);
    LabelMessage->setVisible(!m_problem.isEmpty());
    refreshBeatControls();
}

// After any change of what would be made: checks it again and, while "Preview" is ticked,
// starts the preview over with it at once. A text that does not compile yet (the user is in
// the middle of typing) only pauses the preview: the box stays ticked and the preview goes on
// as soon as the text compiles again.
void TfrmEffects::changed()
{
    // Must come before checkedParams; otherwise the message of an earlier failure would keep
    // Insert disabled after the input was corrected.
    m_problem.clear();
    const bool runs = checkedParams().has_value();
    refreshControls();
    if (!CheckBoxPreview->isChecked())
        return;
    if (runs) {
        startPreview();
    } else {
        haltPreview();
        LabelStatus->setText(QStringLiteral("Preview waits until the effect can run."));
    }
}

void TfrmEffects::ListEffectsChange(int row)
{
    // The list reports -1 when it has no current row, and there is no page to show for that.
    if (row < 0)
        return;
    StackParams->setCurrentIndex(row);
    LabelDescription->setText(chosenEffect().description());
    saveSettings();
    changed();
}

void TfrmEffects::ParameterChange()
{
    // Saving comes before the check, so a value that fails it is still kept for the next run.
    saveSettings();
    changed();
}

void TfrmEffects::SpinSeedChange()
{
    saveSettings();
    changed();
}

void TfrmEffects::SpinFramesChange()
{
    // The frame count is part of the render spec, so a ticked preview starts over with the new
    // length.
    saveSettings();
    changed();
}

void TfrmEffects::SpinDurationChange()
{
    saveSettings();
    changed();
}

void TfrmEffects::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window; a hidden preview would hold the editor.
    if (previewRunning())
        stopPreview();
    QWidget::closeEvent(event);
}
