// The preview reaches a connected cube: against the substitute controller, the frames that
// arrive while previewing are the effect's, in order, and the editor's pattern follows them.
#include "EffectRegistry.h"
#include "LinkFixture.h"
#include "Startup.h"
#include "TfrmEffects.h"
#include "TfrmLEDProject.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>

namespace {

class EffectsCubeTest : public LinkFixture
{
protected:
    AppWindows windows;

    void SetUp() override
    {
        LinkFixture::SetUp();
        QSettings(QStringLiteral("Vellmoor"), QStringLiteral("Vellmoor")).remove("effects");
        EditCube.fill(0);
        ViewCube.fill(0);
        windows = createAppWindows(dialogs);
        windows.main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.main.get()));
        dialogs.clear();
    }
    void TearDown() override
    {
        windows = AppWindows();
        LinkFixture::TearDown();
    }
};

TEST_F(EffectsCubeTest, TheCubeShowsThePreviewsFramesInOrderAndThenTheEditorsPattern)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    windows.main->ButtonLEDOn->click();
    settle(200);
    TfrmEffects& fx = *windows.effects;
    windows.main->EffectsAction->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fx));
    fx.ListEffects->setCurrentRow(1); // the plane sweep
    fx.SpinFrames->setValue(14);
    fx.SpinDuration->setValue(120);
    settle(200);
    const int before = sim.frameCount();

    const effects::Effect& plane = effects::named("plane");
    effects::RenderSpec spec;
    spec.frames = 14;
    const auto frames = effects::render(plane, effects::Params::defaults(plane), spec);
    CubeBuffer full;
    full.fill(1);
    // Where in the effect arrival `n` is, following the one before: a busy machine may pass
    // over a frame or two, never go back. The bounce shows most pictures twice per period, so
    // the nearest step ahead is taken; none within half a period means a wrong order.
    int step = -1;
    int shown = 0;
    int checked = before;
    const auto follow = [&](int after) {
        for (int n = checked + 1; n <= after; ++n) {
            const CubeBuffer got = sim.frame(n);
            if (got == full && shown == 0)
                continue; // the editor's pattern, repainted before the first frame
            int ahead = 0;
            for (int d = 1; d <= 14 / 2 && ahead == 0; ++d)
                if (frames[std::size_t((step + d + 14) % 14)] == got)
                    ahead = d;
            if (ahead == 0 && shown > 0) {
                ADD_FAILURE() << "arrival " << n - before << " is no frame shortly after step "
                              << step;
            }
            if (shown == 0) {
                EXPECT_EQ(got, frames[0]) << "the preview starts with the effect's first frame";
            }
            step = (step + std::max(ahead, 1)) % 14;
            ++shown;
        }
        checked = after;
    };

    fx.CheckBoxPreview->toggle();
    // Until ten of the effect's frames arrived, however long a busy machine takes for them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            follow(sim.frameCount());
            return shown >= 10 || HasFailure();
        },
        60000));
    ASSERT_FALSE(HasFailure());
    fx.CheckBoxPreview->toggle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.lastFrame() == full; }, 30000))
        << "the editor's pattern did not come back";
    // Nothing of the effect after the editor's pattern came back.
    settle(300);
    EXPECT_EQ(sim.lastFrame(), full);
    EXPECT_TRUE(dialogs.messages.empty());
}

} // namespace
