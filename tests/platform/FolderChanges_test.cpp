// The system's change reports: what each file operation reports, renames paired within one folder, the
// folder's own end, two watches of one folder, and a queue overflow.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/FolderChanges.h"

using namespace platform;

namespace
{
// Opens for appending, so a second call on the same file adds to it and is reported as a change,
// not as a new file. A failed ASSERT leaves only this helper; the calling test goes on.
void writeFile(const QString& strPath, const QByteArray& baData = "x")
{
    QFile file(strPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(baData);
}

// Uses the system's rename directly. QFile::rename may fall back to copying and deleting, which
// would be reported as different changes.
bool moveFile(const QString& strFrom, const QString& strTo)
{
    return std::rename(QFile::encodeName(strFrom).constData(), QFile::encodeName(strTo).constData()) == 0;
}

// Reads until a read brings nothing; "handle action name" per report, ended watches as "end handle".
QStringList readAll(IFolderChangeSource& source, bool* pbLost = nullptr)
{
    QStringList lst;
    // Two empty reads in a row are needed to stop, and each report sets the count back to zero, so
    // a short pause between reports doesn't end the reading early.
    for (int nQuiet = 0; nQuiet < 2;)
    {
        QList<SFolderChange> lstChanges;
        QList<int> lstEnded;
        // A read that returns false means that reports were lost. It is only noted, and reading
        // goes on so that the queue is emptied.
        if (!source.read(100, lstChanges, lstEnded) && pbLost)
            *pbLost = true;
        for (const SFolderChange& c : lstChanges)
            lst << QStringLiteral("%1 %2 %3").arg(c.nWatch).arg(c.nAction).arg(c.strName);
        for (const int n : lstEnded)
            lst << QStringLiteral("end %1").arg(n);
        nQuiet = lstChanges.isEmpty() && lstEnded.isEmpty() ? nQuiet + 1 : 0;
    }
    // The first of equal lines is kept, so the order of the reports stays as it was. A test can't
    // see from this list that something was reported twice.
    lst.removeDuplicates(); // writes may report a change more than once
    return lst;
}

// Gives each test a new folder that is already watched, a second folder next to it that is not,
// and a source of its own.
class FolderChanges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_oDir.isValid());
        m_strWatched = m_oDir.filePath("снимки");
        m_strOther = m_oDir.filePath("other");
        // The subfolder is made before the watch starts, so it doesn't show up in the reports.
        ASSERT_TRUE(QDir().mkpath(m_strWatched + "/sub"));
        ASSERT_TRUE(QDir().mkpath(m_strOther));
        m_nWatch = m_pSource->addWatch(m_strWatched);
        ASSERT_GE(m_nWatch, 0);
    }
    QString in(const char* szName) const { return m_strWatched + '/' + QString::fromUtf8(szName); }
    QString report(int nAction, const char* szName) const
    {
        return QStringLiteral("%1 %2 %3").arg(m_nWatch).arg(nAction).arg(QString::fromUtf8(szName));
    }

    QTemporaryDir m_oDir;
    // Declared after the temporary folder and so destroyed before it: the watches end before the
    // folder is deleted.
    std::unique_ptr<IFolderChangeSource> m_pSource = createFolderChangeSource();
    QString m_strWatched;
    QString m_strOther;
    int m_nWatch = -1;
};
} // namespace

TEST_F(FolderChanges, EachOperationReportsItsAction)
{
    writeFile(in("новый.jpg"));
    EXPECT_EQ(readAll(*m_pSource), (QStringList{report(FCA_ADDED, "новый.jpg"), report(FCA_MODIFIED, "новый.jpg")}));

    writeFile(in("новый.jpg"), "more");
    EXPECT_EQ(readAll(*m_pSource), QStringList{report(FCA_MODIFIED, "новый.jpg")});

    // A rename within the folder comes as a pair, old name first. When only one side of a move is
    // in the watched folder there is no partner, so the next two steps expect a plain removal and
    // a plain addition.
    ASSERT_TRUE(moveFile(in("новый.jpg"), in("b.jpg")));
    EXPECT_EQ(readAll(*m_pSource),
              (QStringList{report(FCA_RENAMED_OLD_NAME, "новый.jpg"), report(FCA_RENAMED_NEW_NAME, "b.jpg")}));

    ASSERT_TRUE(moveFile(in("b.jpg"), m_strOther + "/b.jpg"));
    EXPECT_EQ(readAll(*m_pSource), QStringList{report(FCA_REMOVED, "b.jpg")}) << "moved away is removed";

    ASSERT_TRUE(moveFile(m_strOther + "/b.jpg", in("c.jpg")));
    EXPECT_EQ(readAll(*m_pSource), QStringList{report(FCA_ADDED, "c.jpg")}) << "moved in is added";

    ASSERT_TRUE(QFile::remove(in("c.jpg")));
    EXPECT_EQ(readAll(*m_pSource), QStringList{report(FCA_REMOVED, "c.jpg")});

    // Three operations are done before anything is read, so the reports have to wait in the queue
    // and come out in the order of the operations.
    ASSERT_TRUE(QDir().mkdir(in("dir")));
    ASSERT_TRUE(QDir().rename(in("dir"), in("dir2")));
    ASSERT_TRUE(QDir().rmdir(in("dir2")));
    EXPECT_EQ(readAll(*m_pSource), (QStringList{report(FCA_ADDED, "dir"), report(FCA_RENAMED_OLD_NAME, "dir"),
                                                report(FCA_RENAMED_NEW_NAME, "dir2"), report(FCA_REMOVED, "dir2")}));

    writeFile(in("sub/deep.jpg"));
    EXPECT_TRUE(readAll(*m_pSource).isEmpty()) << "a subfolder is not watched";
}

TEST_F(FolderChanges, AFolderThatLeavesEndsItsWatchWithoutRemovals)
{
    writeFile(in("a.jpg"));
    // Takes out the reports of the new file, so that what is read later belongs to the move.
    readAll(*m_pSource);
    // The subfolder has its own watch while its parent is moved away, which must not bring a
    // removal report for it either.
    const int nSub = m_pSource->addWatch(in("sub"));
    ASSERT_GE(nSub, 0);
    ASSERT_TRUE(QDir().rename(m_strWatched, m_strOther + "/moved"));
    const QStringList lst = readAll(*m_pSource);
    EXPECT_TRUE(lst.contains(QStringLiteral("end %1").arg(m_nWatch))) << lst.join(", ").toStdString();
    // The spaces on both sides make the search match the action in the middle, not a watch number
    // or a part of a name.
    for (const QString& str : lst)
        EXPECT_FALSE(str.contains(QStringLiteral(" %1 ").arg(FCA_REMOVED))) << str.toStdString();

    // The system's watch would follow the folder to its new place, so this write shows that it was
    // really dropped.
    writeFile(m_strOther + "/moved/a.jpg", "again");
    EXPECT_FALSE(readAll(*m_pSource).join(' ').contains("a.jpg")) << "the moved folder reports nothing more";
}

TEST_F(FolderChanges, TwoWatchesOfOneFolderReportAlikeAndEndApart)
{
    // The same folder written with a slash at the end. Linux gives one watch per folder and
    // inotify instance, so the source has to keep two handles apart itself and report each change
    // for both.
    const int nSecond = m_pSource->addWatch(m_strWatched + "/");
    ASSERT_GE(nSecond, 0);
    ASSERT_NE(nSecond, m_nWatch);
    ASSERT_TRUE(QDir().mkdir(in("d")));
    EXPECT_EQ(readAll(*m_pSource),
              (QStringList{report(FCA_ADDED, "d"), QStringLiteral("%1 %2 d").arg(nSecond).arg(FCA_ADDED)}));

    m_pSource->removeWatch(m_nWatch);
    // Removing a handle twice does nothing the second time; above all it must not end the other
    // watch of the folder.
    m_pSource->removeWatch(m_nWatch);
    ASSERT_TRUE(QDir().rmdir(in("d")));
    EXPECT_EQ(readAll(*m_pSource), QStringList{QStringLiteral("%1 %2 d").arg(nSecond).arg(FCA_REMOVED)});
}

TEST_F(FolderChanges, WhatCannotBeWatched)
{
    writeFile(in("file.jpg"));
    // A missing path, a plain file and an empty path all give -1 instead of a handle.
    EXPECT_EQ(m_pSource->addWatch(in("missing")), -1);
    EXPECT_EQ(m_pSource->addWatch(in("file.jpg")), -1);
    EXPECT_EQ(m_pSource->addWatch(QString()), -1);
}

TEST_F(FolderChanges, AnOverflowLosesTheReportsButKeepsTheWatch)
{
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const int nLimit = QString::fromLatin1(limit.readAll()).trimmed().toInt();
    // A large limit would need too many files, so the test is skipped.
    if (nLimit <= 0 || nLimit > 100000)
        GTEST_SKIP() << "queue limit " << nLimit;
    // Each file brings at least two reports, one for its creation and one for the write. With a
    // limit of 16384 the loop makes 8193 files, so at least 16386 reports meet the queue before
    // anything is read.
    for (int i = 0; i <= nLimit / 2; ++i)
        writeFile(in(QStringLiteral("f%1").arg(i).toUtf8().constData()));
    bool bLost = false;
    readAll(*m_pSource, &bLost);
    EXPECT_TRUE(bLost);

    writeFile(in("after.jpg"));
    bLost = false;
    // The watch was not added again, so this report shows that it survived the overflow. The flag
    // is reset first because readAll only ever sets it.
    EXPECT_TRUE(readAll(*m_pSource, &bLost).contains(report(FCA_ADDED, "after.jpg")));
    EXPECT_FALSE(bLost);
}
