// Damaged catalogue files: each of the three is judged on its own, a damaged one is set aside beside
// itself and made anew, and the program opens every time without moving a healthy file. Also the schema
// upgrades in place and a file of a later program left untouched.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <mutex>

#include "CatalogFixture.h"

using tz::test::CCatalogTest;
using tz::test::CRawConnection;

namespace
{
// The tests loop over these names and use them as keys, so a name here must match those in held()
// and in the expected values.
const char* const c_aszFiles[] = {"ov.dat", "thumbs.dat", "dstorage.dat"};

// The numeric value ends up in the trace of a failing round, so the order matters to whoever reads
// the output: 0 is GARBAGE_IN_THE_MIDDLE and 3 is BROKEN_HEADER.
enum EDamage
{
    GARBAGE_IN_THE_MIDDLE,
    TRUNCATED,
    ZEROED,
    BROKEN_HEADER,
};

// The generator is seeded by the caller, so the same size and seed give the same bytes on every
// run and a failure can be repeated.
QByteArray randomBytes(int nBytes, quint32 nSeed)
{
    QRandomGenerator gen(nSeed);
    QByteArray ba(nBytes, '\0');
    for (char& c : ba)
        c = char(gen.bounded(256));
    return ba;
}

// ReadWrite keeps the existing content and starts at position 0, so the cases without a seek
// overwrite from the first byte. The result is false when the file can't be opened or fewer bytes
// were written than asked.
bool damage(const QString& strPath, EDamage eDamage)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 nSize = file.size();
    switch (eDamage)
    {
    // Masking the low 12 bits rounds the middle down to a multiple of 4096: for a file of 1000000
    // bytes, 500000 becomes 499712. The size and the header stay as they were, so the damage shows
    // only when that part is read.
    case GARBAGE_IN_THE_MIDDLE:
        // 4 KB over a page in the middle of the file.
        return file.seek((nSize / 2) & ~qint64(4095)) && file.write(randomBytes(4096, 7)) == 4096;
    // The first half survives with its header, which still describes the longer file.
    case TRUNCATED:
        return file.resize(nSize / 2);
    // The length is kept, so the size alone tells nothing; the header is gone with all the rest.
    case ZEROED:
        return file.write(QByteArray(int(nSize), '\0')) == nSize;
    // An SQLite database header is the first 100 bytes, so the rows behind it remain but the file
    // no longer reads as a database.
    case BROKEN_HEADER:
        return file.write(randomBytes(100, 11)) == 100;
    }
    return false;
}

// Fixture that builds a catalogue with known counts: 300 descriptions, 300 thumbnails and 191
// storage rows. The tests compare against these numbers, so a change in makeCatalogue() must be
// carried over to them.
class CDamageTest : public CCatalogTest
{
protected:
    // Rows in every file, enough for many pages each.
    void makeCatalogue()
    {
        COvideraDB db(options());
        ASSERT_TRUE(db.isOpened());
        ASSERT_TRUE(db.beginTransaction());
        const QByteArray baThumb = randomBytes(1500, 3);
        for (int i = 1; i <= 300; ++i)
        {
            // i % 32 walks through the Cyrillic small letters, so neighbouring rows differ: 1
            // gives 'б', 31 gives 'я' and 32 is back at 'а'.
            ASSERT_TRUE(db.setMetadataW(quint64(i), COvideraDB::DBI_IMAGE, QLM::MF_DESCRIPTION,
                                        QString(500, QChar(u'а' + i % 32)), 0));
            ASSERT_TRUE(db.writeThumb(quint64(i), 10, 10, reinterpret_cast<const BYTE*>(baThumb.constData()), 1500, 0));
        }
        ASSERT_TRUE(db.endTransaction());
        const QByteArray baValue = randomBytes(1000, 5);
        // Rows 10 to 199 make 190; the run monitor value written after the loop is the 191st.
        for (int nRow = 10; nRow < 200; ++nRow)
            ASSERT_TRUE(db.writeStorage(nRow, baValue.constData(), int(baValue.size())));
        ASSERT_TRUE(db.writeStorageInt(COvideraDB::DS_RUN_MONITOR, 1));
        db.destroy();
    }
    // As a run that was killed leaves it.
    void markUncleanEnd() const
    {
        // Opening for writing creates the marker, and an empty file is enough. Call this after
        // makeCatalogue(), because a catalogue that was closed with destroy() counts as a clean
        // end.
        QFile marker(COvideraDB::runMarkerPath(true));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    // Gives bare names without the folder. The -wal, -shm and -journal companions are left out, so
    // one database set aside counts once even if its companions moved with it.
    QStringList backupsOf(const char* szName) const
    {
        QStringList lst;
        for (const QString& s : folderEntries())
            if (s.startsWith(QLatin1String(szName) + QStringLiteral(".bak-")) && !s.endsWith(QStringLiteral("-wal")) &&
                !s.endsWith(QStringLiteral("-shm")) && !s.endsWith(QStringLiteral("-journal")))
                lst << s;
        return lst;
    }
    // What each file held, read through the catalogue.
    static QString held(COvideraDB& db, const char* szName)
    {
        const QString strName = QLatin1String(szName);
        if (strName == QStringLiteral("ov.dat"))
            return value(db, QStringLiteral("SELECT count(*) FROM Metadata"));
        if (strName == QStringLiteral("thumbs.dat"))
            return rows(db, QStringLiteral("SELECT count(*) FROM Thumbs"), COvideraDB::DBC_THUMBS).join(',');
        // Joins the run monitor value and the row count, so an untouched file gives "1/191". This
        // catches a lost setting as well as lost rows.
        return QString::number(db.readStorageInt(COvideraDB::DS_RUN_MONITOR)) + QLatin1Char('/') +
               rows(db, QStringLiteral("SELECT count(*) FROM DataStorage"), COvideraDB::DBC_STORAGE).join(',');
    }
};
} // namespace

TEST_F(CDamageTest, EachDamagedFileIsSetAsideAloneAndTheProgramOpens)
{
    struct SCase
    {
        EDamage eDamage;
        const char* szName;
    };
    const QMap<QString, QString> mapHeld = {
        {QStringLiteral("ov.dat"), QStringLiteral("300")},
        {QStringLiteral("thumbs.dat"), QStringLiteral("300")},
        {QStringLiteral("dstorage.dat"), QStringLiteral("1/191")},
    };
    // Four kinds of damage times three files make twelve rounds, each on a freshly built
    // catalogue.
    for (const EDamage eDamage : {GARBAGE_IN_THE_MIDDLE, TRUNCATED, ZEROED, BROKEN_HEADER})
        for (const char* szDamaged : c_aszFiles)
        {
            // Names the round in every failure message, for example "thumbs.dat damage 2" for the
            // zeroed thumbnails.
            SCOPED_TRACE(std::string(szDamaged) + " damage " + std::to_string(int(eDamage)));
            // Backups of the previous round must go first, or the count of exactly one below would
            // fail.
            QDir(folder()).removeRecursively();
            makeCatalogue();
            ASSERT_TRUE(damage(file(szDamaged), eDamage));
            markUncleanEnd();
            // Read before the catalogue is opened, because afterwards this name belongs to the
            // newly made file.
            const QByteArray baDamaged = [&]
            {
                QFile f(file(szDamaged));
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }();

            COvideraDB db(options());
            ASSERT_TRUE(db.isOpened()) << qPrintable(db.openProblem());
            for (const char* szName : c_aszFiles)
            {
                // Wrapped in QLatin1String to compare the text; a bare == would compare pointers.
                const bool bDamaged = QLatin1String(szName) == QLatin1String(szDamaged);
                if (!bDamaged)
                {
                    // A healthy file stays where it was, with all it held.
                    EXPECT_TRUE(backupsOf(szName).isEmpty()) << szName;
                    // (A new catalogue empties the thumbnails in place; checked below.)
                    if (!(QLatin1String(szDamaged) == QLatin1String("ov.dat") &&
                          QLatin1String(szName) == QLatin1String("thumbs.dat")))
                        EXPECT_EQ(held(db, szName), mapHeld.value(QLatin1String(szName))) << szName;
                    continue;
                }
                // The damaged one lies beside the new one, byte for byte as it was.
                const QStringList lstBackups = backupsOf(szName);
                // Fatal on purpose, since the next line takes the first entry of the list.
                ASSERT_EQ(lstBackups.size(), 1) << szName;
                QFile kept(folder() + QLatin1Char('/') + lstBackups[0]);
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                EXPECT_EQ(kept.readAll(), baDamaged);
            }
            // Every file in use is sound now.
            for (const COvideraDB::DB_CONNECTION eConnection :
                 {COvideraDB::DBC_MAIN, COvideraDB::DBC_THUMBS, COvideraDB::DBC_STORAGE})
                EXPECT_EQ(rows(db, QStringLiteral("PRAGMA quick_check"), eConnection),
                          QStringList{QStringLiteral("ok")});
            // The user hears of the catalogue and the settings, not of the thumbnails.
            const QStringList lstNotices = db.openNotices();
            if (QLatin1String(szDamaged) == QLatin1String("thumbs.dat"))
                EXPECT_TRUE(lstNotices.isEmpty()) << qPrintable(lstNotices.join('\n'));
            else
            {
                ASSERT_EQ(lstNotices.size(), 1);
                // The notice must name the backup, so the user can find the old file. The loop
                // above has already made sure there is one.
                EXPECT_TRUE(lstNotices[0].contains(backupsOf(szDamaged).value(0))) << qPrintable(lstNotices[0]);
            }
            if (QLatin1String(szDamaged) == QLatin1String("ov.dat"))
            {
                // The new catalogue isn't bare: it starts with its 8 folder names.
                EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM FolderNames")), QStringLiteral("8"));
                // The old thumbnails belonged to the old ids.
                EXPECT_EQ(held(db, "thumbs.dat"), QStringLiteral("0"));
            }
            db.destroy();
        }
}

TEST_F(CDamageTest, DamageMetWhileRunningIsReportedAndSetAsideAtTheNextStart)
{
    makeCatalogue();
    ASSERT_TRUE(damage(file("ov.dat"), GARBAGE_IN_THE_MIDDLE));
    // Both are declared outside the block because the reporter refers to them and must not outlive
    // them. The lock allows it to be called from another thread.
    QStringList lstReports;
    std::mutex reportsLock;
    {
        // A clean last run: only the header is read at opening, and it is sound.
        COvideraDB db(options());
        ASSERT_TRUE(db.isOpened());
        EXPECT_TRUE(db.openNotices().isEmpty());
        db.setProblemReporter(
            [&](const QString& strMessage)
            {
                std::lock_guard<std::mutex> locker(reportsLock);
                lstReports << strMessage;
            });
        tz::test::CMessageCapture capture;
        // Summing the lengths makes SQLite read every description, so the query runs into the
        // overwritten page. It fails three times, yet only one report is expected below.
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(db.execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT sum(length(SValue)) FROM Metadata")),
                      SQLITE_OK);
        db.destroy();
    }
    ASSERT_EQ(lstReports.size(), 1);
    EXPECT_TRUE(lstReports[0].contains(QDir::toNativeSeparators(file("ov.dat")))) << qPrintable(lstReports[0]);
    // While the program runs the damage is only reported; the file is moved at the next opening.
    EXPECT_TRUE(backupsOf("ov.dat").isEmpty());

    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    EXPECT_EQ(backupsOf("ov.dat").size(), 1);
    EXPECT_EQ(db.openNotices().size(), 1);
    EXPECT_TRUE(backupsOf("thumbs.dat").isEmpty());
    EXPECT_TRUE(backupsOf("dstorage.dat").isEmpty());
    EXPECT_EQ(held(db, "dstorage.dat"), QStringLiteral("1/191"));
}

TEST_F(CDamageTest, AnOlderSchemaIsUpgradedInPlaceKeepingEveryRow)
{
    // Counts the index by name in the schema table: 1 when it exists, 0 when it was dropped.
    const QString strIndex =
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='IDX_LIST_IMAGE'");
    makeCatalogue();
    {
        // As the first layout left it: no number and no picture index of the folder lists.
        CRawConnection raw(file("ov.dat"));
        ASSERT_EQ(raw.rows(QStringLiteral("DROP INDEX IDX_LIST_IMAGE")), QStringList());
        ASSERT_EQ(raw.rows(QStringLiteral("PRAGMA user_version = 0")), QStringList());
    }
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened()) << qPrintable(db.openProblem());
    // Compared with the program's own number, so this test needs no edit when a schema step is
    // added.
    EXPECT_EQ(db.schemaVersion(), db.currentSchemaVersion());
    EXPECT_EQ(value(db, strIndex), QStringLiteral("1"));
    for (const char* szName : c_aszFiles)
        EXPECT_TRUE(backupsOf(szName).isEmpty()) << szName;
    EXPECT_EQ(held(db, "ov.dat"), QStringLiteral("300"));
    EXPECT_EQ(held(db, "thumbs.dat"), QStringLiteral("300"));
    EXPECT_EQ(held(db, "dstorage.dat"), QStringLiteral("1/191"));
    EXPECT_TRUE(db.openNotices().isEmpty());
}

TEST_F(CDamageTest, EachUpgradeStepIsATransactionOfItsOwn)
{
    makeCatalogue();
    COvideraDB::SOptions o = options();
    // Step 4 is valid as a whole. Step 5 begins with a good CREATE TABLE and then fails, so there
    // is something to roll back.
    o.lstExtraSchemaSteps = {{4,
                              {QStringLiteral("CREATE TABLE Places (ID integer, Name varchar)"),
                               QStringLiteral("INSERT INTO Places VALUES (1, 'Крым')")}},
                             {5, {QStringLiteral("CREATE TABLE Routes (ID integer)"), QStringLiteral("NOT SQL")}}};
    {
        COvideraDB db(o);
        EXPECT_EQ(db.openResult(), QLM::REZ_DB_SCHEMA_FAILED);
        EXPECT_FALSE(db.isOpened());
        EXPECT_TRUE(db.openProblem().contains(QDir::toNativeSeparators(file("ov.dat"))));
    }
    // Step 4 stayed, step 5 left nothing behind, and no row of the user's was lost.
    CRawConnection raw(file("ov.dat"));
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("4"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT Name FROM Places")), QStringLiteral("Крым"));
    // The table was created before the bad statement, so 0 shows that the whole step was undone.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='Routes'")), QStringLiteral("0"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM Metadata")), QStringLiteral("300"));
}

TEST_F(CDamageTest, ACatalogueOfALaterProgramIsLeftUntouched)
{
    makeCatalogue();
    {
        CRawConnection raw(file("ov.dat"));
        ASSERT_EQ(raw.rows(QStringLiteral("PRAGMA user_version = 99")), QStringList());
    }
    // Returns the bytes of the three files in the order of c_aszFiles, so two calls can be
    // compared directly.
    const auto contents = [this]
    {
        QList<QByteArray> lst;
        for (const char* szName : c_aszFiles)
        {
            QFile f(file(szName));
            lst << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        return lst;
    };
    const QList<QByteArray> lstBefore = contents();
    // The list of names catches what the bytes can't: a backup or a companion file left in the
    // folder.
    const QStringList lstEntries = folderEntries();
    COvideraDB db(options());
    EXPECT_EQ(db.openResult(), COvideraDB::REZ_DB_NEWER_SCHEMA);
    EXPECT_FALSE(db.isOpened());
    EXPECT_TRUE(db.openProblem().contains(QStringLiteral("99"))) << qPrintable(db.openProblem());
    EXPECT_TRUE(db.openProblem().contains(QDir::toNativeSeparators(file("ov.dat"))));
    // Closed before comparing, so that anything written on closing would show up too.
    db.destroy();
    EXPECT_EQ(contents(), lstBefore);
    EXPECT_EQ(folderEntries(), lstEntries);
}
