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

    fx.CheckBoxPreview->toggle();
    settle(1500);
    fx.CheckBoxPreview->toggle();
    settle(300);

    const effects::Effect& plane = effects::named("plane");
    effects::RenderSpec spec;
    spec.frames = 14;
    const auto frames = effects::render(plane, effects::Params::defaults(plane), spec);
    CubeBuffer full;
    full.fill(1);
    const int after = sim.frameCount();
    ASSERT_GT(after - before, 6);
    // Ten or more different positions of the plane, each following the one before.
    int step = -1;
    int shown = 0;
    for (int n = before + 1; n < after; ++n) {
        const CubeBuffer got = sim.frame(n);
        if (got == full && (n == before + 1 || shown == 0))
            continue; // the editor's pattern, repainted before the first frame
        ASSERT_EQ(got, frames[std::size_t((step + 1) % 14)]) << "arrival " << n - before;
        step = (step + 1) % 14;
        ++shown;
    }
    EXPECT_GE(shown, 10);
    EXPECT_EQ(sim.lastFrame(), full) << "the editor's pattern did not come back";
    EXPECT_TRUE(dialogs.messages.empty());
}

} // namespace
