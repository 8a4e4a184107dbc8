// The "Open recent" list: newest first, each file once, at most eight, and whatever the
// settings hold read back without letting a foreign list grow it.
#include "RecentFiles.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QString p(const char* name)
{
    return QDir::root().absoluteFilePath(QString::fromLatin1(name));
}

TEST(RecentFilesTest, AddsNewestFirstOnceAndKeepsEight)
{
    const struct
    {
        const char* what;
        std::vector<const char*> added;
        std::vector<const char*> expected;
    } cases[] = {
        {"newest first", {"a", "b", "c"}, {"c", "b", "a"}},
        {"a file again moves to the top", {"a", "b", "c", "a"}, {"a", "c", "b"}},
        {"the same file by another spelling", {"a", "b", "x/../a"}, {"a", "b"}},
        {"nine keep the last eight",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
         {"9", "8", "7", "6", "5", "4", "3", "2"}},
        {"an empty name is no file", {"a", ""}, {"a"}},
    };
    for (const auto& c : cases) {
        RecentFiles recent;
        for (const char* name : c.added)
            recent.add(*name ? p(name) : QString());
        QStringList expected;
        for (const char* name : c.expected)
            expected << p(name);
        EXPECT_EQ(recent.paths(), expected) << c.what;
    }
}

TEST(RecentFilesTest, RemovesOneAndReadsStoredListsSafely)
{
    RecentFiles recent;
    for (const char* name : {"a", "b", "c"})
        recent.add(p(name));
    recent.remove(p("b"));
    EXPECT_EQ(recent.paths(), QStringList({p("c"), p("a")}));
    recent.remove(p("not there"));
    EXPECT_EQ(recent.paths(), QStringList({p("c"), p("a")}));

    // As the settings give it back, order kept; duplicates, empties and a list too long
    // (edited by hand, or an older program's) are cut down.
    QStringList stored{p("x"), QString(), p("y"), p("x")};
    for (int i = 0; i < 10; ++i)
        stored << p(qPrintable(QString::number(i)));
    const RecentFiles read(stored);
    ASSERT_EQ(read.paths().size(), RecentFiles::Max);
    EXPECT_EQ(read.paths().mid(0, 3), QStringList({p("x"), p("y"), p("0")}));
}

} // namespace
