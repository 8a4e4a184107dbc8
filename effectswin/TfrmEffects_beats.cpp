// An effect's length in beats of the animation's song: the frames of each beat end on it, so
// the effect lines up with the music however long a frame is.
#include "TfrmEffects.h"

#include "BeatSpan.h"
#include "FormBuilder.h"
#include "HandlerGuard.h"
#include "SequenceDocument.h"
#include "TimeAxis.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QSpinBox>

namespace {

constexpr int MaxBeats = 9999;
constexpr int DefaultBeats = 8;

} // namespace

void TfrmEffects::buildBeatControls(QFormLayout* form)
{
    CheckBoxBeats = form::named(new QCheckBox(QStringLiteral("Length in beats")), "CheckBoxBeats");
    SpinBeats = form::named(new QSpinBox, "SpinBeats");
    SpinBeats->setRange(1, MaxBeats);
    SpinBeats->setValue(DefaultBeats);
    SpinBeats->setSuffix(QStringLiteral(" beats"));
    SpinBeats->setAccessibleName(QStringLiteral("Beats"));
    form->addRow(QString(), CheckBoxBeats);
    form->addRow(QStringLiteral("Beats"), SpinBeats);
}

void TfrmEffects::refreshBeatControls()
{
    const bool beats = songBeats && !songBeats().empty();
    CheckBoxBeats->setEnabled(beats);
    CheckBoxBeats->setToolTip(beats ? QString()
                                    : QStringLiteral("The animation has no song with beats"));
    SpinBeats->setEnabled(beats && CheckBoxBeats->isChecked());
    SpinFrames->setEnabled(!(beats && CheckBoxBeats->isChecked()));
}

std::optional<std::vector<std::uint16_t>> TfrmEffects::beatDurations() const
{
    if (!CheckBoxBeats->isEnabled() || !CheckBoxBeats->isChecked() || !songBeats)
        return std::nullopt;
    // The frames go after the selected one: the span starts where it ends.
    const Sequence& s = m_document.sequence();
    std::int64_t startMs = 0;
    for (int i = 0; i <= s.selected(); ++i)
        startMs += s.frame(i).durationMs;
    return durationsOnBeats(static_cast<double>(startMs), songBeats(), SpinBeats->value(),
                            SpinDuration->value());
}

void TfrmEffects::CheckBoxBeatsChange(bool)
{
    refreshBeatControls();
}

void TfrmEffects::SpinBeatsChange()
{
    refreshBeatControls();
}

void TfrmEffects::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && CheckBoxBeats)
        refreshBeatControls();
}
