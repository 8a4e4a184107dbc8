#include "AppError.h"
#include "FileDialog.h"
#include "QtUserDialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorBoxTest, FullStopOnlyAfterACharacterSortingAfterTheDot)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Undef. OpenGL Error. ", "Undef. OpenGL Error. "},
        {"No such file or directory", "No such file or directory."},
        {"Done.", "Done."},
        {"Wait!", "Wait!"},
        {"Fehler 5", "Fehler 5."},
        {"a,", "a,"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorBoxText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(FileDialogTest, DefaultExtensionOnlyForNamesWithoutOne)
{
    EXPECT_EQ(FileDialog::withDefaultExt("/tmp/cube", "ledp"), "/tmp/cube.ledp");
    EXPECT_EQ(FileDialog::withDefaultExt("/tmp/cube.ledp", "ledp"), "/tmp/cube.ledp");
    EXPECT_EQ(FileDialog::withDefaultExt("/tmp/cube.bin", "ledp"), "/tmp/cube.bin");
    EXPECT_EQ(FileDialog::withDefaultExt("/tmp/my.dir/cube", "ledp"), "/tmp/my.dir/cube.ledp");
    EXPECT_EQ(FileDialog::withDefaultExt("/tmp/cube", ""), "/tmp/cube");
}

TEST(FileDialogTest, FilterBecomesQtNameFilters)
{
    EXPECT_EQ(QtUserDialogs::nameFilters("LED-Cube-Project|*.ledp"),
              QStringList{"LED-Cube-Project (*.ledp)"});
    EXPECT_EQ(QtUserDialogs::nameFilters("Streamable files (wav/ogg/mp3)|*.wav;*.mp3;*.ogg"),
              QStringList{"Streamable files (wav/ogg/mp3) (*.wav *.mp3 *.ogg)"});
}

} // namespace
