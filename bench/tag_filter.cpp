// The tag tree's filter over a catalogue of 2000 tags (Cyrillic and Latin names, 0 to 500 pictures each),
// the tree shown offscreen with three tags selected: five characters typed one by one into the filter
// line, then the line emptied with Escape. Each keystroke is timed from the key press to the rows in line
// with the filter, the selection restored and the tree painted, and printed (the median of several runs)
// with the rows left and the row notifications it caused; the slowest keystroke against the goal of 30 ms.
// Run by hand: build/bin/bench_tag_filter

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "CGUIControls.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Trees/CTreeTags.h"
#include "support/BenchCatalogue.h"
#include "support/Figures.h"
#include "support/GuiBenchApplication.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr int c_nTags = 2000;
constexpr int c_nMaxCount = 500;
constexpr int c_nRuns = 7;
constexpr double c_dGoalMs = 30.0;

using tz::bench::runFillStatement;

COvideraDB& db()
{
    return tz::bench::catalogue();
}

// Half the tags Cyrillic, half Latin, from a few common words and a number; tag i has (i * 37) % 501
// pictures, so that the counts cover 0 to 500.
QString tagName(int i)
{
    static const QStringList lstCyrillic = {
        QStringLiteral("Летний отдых"), QStringLiteral("Лето"),    QStringLiteral("Лесная тропа"),
        QStringLiteral("Море"),         QStringLiteral("Горы"),    QStringLiteral("Семья"),
        QStringLiteral("Дети"),         QStringLiteral("Друзья"),  QStringLiteral("Дача"),
        QStringLiteral("Праздник"),     QStringLiteral("Свадьба"), QStringLiteral("Новый год")};
    static const QStringList lstLatin = {QStringLiteral("Summer"),  QStringLiteral("Spring"),  QStringLiteral("Winter"),
                                         QStringLiteral("Autumn"),  QStringLiteral("Beach"),   QStringLiteral("Family"),
                                         QStringLiteral("Friends"), QStringLiteral("Travel"),  QStringLiteral("Sunset"),
                                         QStringLiteral("Museum"),  QStringLiteral("Flowers"), QStringLiteral("Lake")};
    const QStringList& lstWords = i % 2 == 0 ? lstCyrillic : lstLatin;
    return lstWords.at((i / 2) % lstWords.size()) + QStringLiteral(" %1").arg(i);
}

bool fill(QList<quint64>& lstTags)
{
    quint64 nFirstImage = 0;
    db().execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM Images"), {},
               DBREAD::value(nFirstImage));
    ++nFirstImage;
    db().beginTransaction();
    if (!runFillStatement(
            QStringLiteral("INSERT INTO Images (ID, ShortName, FullPath) WITH RECURSIVE c(x) AS (SELECT 0 UNION "
                           "ALL SELECT x+1 FROM c WHERE x<%1) SELECT %2+x, 'img'||x||'.jpg', '/p/img'||x||'.jpg' "
                           "FROM c")
                .arg(c_nMaxCount - 1)
                .arg(nFirstImage)))
        return false;
    for (int i = 0; i < c_nTags; ++i)
    {
        const quint64 nTag = db().keywordID(tagName(i), true);
        if (nTag == 0)
            return false;
        lstTags << nTag;
        const int nCount = (i * 37) % (c_nMaxCount + 1);
        if (nCount > 0 &&
            !runFillStatement(
                QStringLiteral("INSERT INTO FolderList (IDFolder, IDImage, TYPE) WITH RECURSIVE c(x) AS (SELECT 0 "
                               "UNION ALL SELECT x+1 FROM c WHERE x<%1) SELECT %2, %3+x, %4 FROM c")
                    .arg(nCount - 1)
                    .arg(nTag)
                    .arg(nFirstImage)
                    .arg(int(COvideraDB::FT_KEYWORDS))))
            return false;
    }
    return db().endTransaction();
}

struct SRowCounter
{
    explicit SRowCounter(QAbstractItemModel* pModel)
    {
        QObject::connect(pModel, &QAbstractItemModel::rowsInserted, [this] { ++nRows; });
        QObject::connect(pModel, &QAbstractItemModel::rowsRemoved, [this] { ++nRows; });
        QObject::connect(pModel, &QAbstractItemModel::rowsMoved, [this] { ++nRows; });
        QObject::connect(pModel, &QAbstractItemModel::modelReset, [this] { ++nRows; });
    }
    int nRows = 0;
};

// A key as the keyboard gives it: the line edit inserts its text (Escape has none and empties the line).
void press(QWidget* pLine, QChar ch)
{
    const bool bEscape = ch.isNull();
    QKeyEvent press(QEvent::KeyPress, bEscape ? Qt::Key_Escape : Qt::Key_unknown, Qt::NoModifier,
                    bEscape ? QString() : QString(ch));
    QApplication::sendEvent(pLine, &press);
    QKeyEvent release(QEvent::KeyRelease, bEscape ? Qt::Key_Escape : Qt::Key_unknown, Qt::NoModifier,
                      bEscape ? QString() : QString(ch));
    QApplication::sendEvent(pLine, &release);
}

} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    QList<quint64> lstTags;
    if (!bench.isReady() || !db().isOpened() || !fill(lstTags))
        return 1;
    std::printf("catalogue: %d tags, 0 to %d pictures each\n", c_nTags, c_nMaxCount);

    // The browser form's order: the filter line exists before the tree looks it up.
    QWidget window;
    auto* pLayout = new QVBoxLayout(&window);
    auto* pLine = new CSearchTagsLineEdit(&window);
    pLine->setObjectName(QStringLiteral("lineEdit_treeTag_filter"));
    pLayout->addWidget(pLine);
    auto* pTree = new TREE::CTreeTags(&window);
    pTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pLayout->addWidget(pTree);
    QObject::connect(pLine, SIGNAL(textChanged(QString)), pTree, SLOT(slot_filterChanged(QString)));
    window.resize(260, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) ||
        !QTest::qWaitFor([&] { return pTree->model()->rowCount() == c_nTags + 1; }, 20000))
    {
        std::fprintf(stderr, "the tree did not list the tags\n");
        return 1;
    }
    // One tag that every typed prefix keeps, one that the fourth character drops, one that the first does.
    const FolderItemContainer root = CContentProvider::getInstance().rootFolders(COvideraDB::FT_KEYWORDS);
    for (const int i : {0, 2, 1})
        pTree->selectFolder(CContentProvider::getInstance().folderItem(lstTags.at(i), root), false, false, false);
    std::printf("selected: %s, %s, %s\n", qPrintable(tagName(0)), qPrintable(tagName(2)), qPrintable(tagName(1)));
    QTest::qWait(300);

    const QString strTyped = QStringLiteral("летни");
    const int nKeys = int(strTyped.size()) + 1;
    std::vector<std::vector<double>> vecTimes(nKeys);
    std::vector<int> vecRows(nKeys), vecNotifications(nKeys);
    int nSelectedAfter = 0;
    SRowCounter counter(pTree->model());
    for (int nRun = 0; nRun < c_nRuns; ++nRun)
    {
        for (int k = 0; k < nKeys; ++k)
        {
            const int nBefore = counter.nRows;
            QElapsedTimer timer;
            timer.start();
            press(pLine, k < strTyped.size() ? strTyped.at(k) : QChar());
            // What the keystroke queued (the rows' updates), then the frame.
            QCoreApplication::sendPostedEvents();
            pTree->viewport()->repaint();
            vecTimes[k].push_back(double(timer.nsecsElapsed()) / 1e6);
            vecRows[k] = pTree->model()->rowCount();
            vecNotifications[k] = counter.nRows - nBefore;
        }
        nSelectedAfter = int(pTree->selectionModel()->selectedIndexes().size());
        // Let the selection's announcement go by between runs.
        QTest::qWait(250);
    }

    double dWorst = 0;
    for (int k = 0; k < nKeys; ++k)
    {
        const double dMedian = tz::bench::median(vecTimes[k]);
        dWorst = std::max(dWorst, dMedian);
        const QString strKey = k < strTyped.size() ? QStringLiteral("\"%1\"").arg(strTyped.left(k + 1))
                                                   : QStringLiteral("Escape (cleared)");
        std::printf("keystroke %d, %s %8.2f ms  (%4d rows listed, %5d row notifications)\n", k + 1,
                    strKey.leftJustified(18).toUtf8().constData(), dMedian, vecRows[k], vecNotifications[k]);
    }
    std::printf("selected after clearing: %d of 3\n", nSelectedAfter);
    std::printf("slowest keystroke: %8.2f ms (goal %.0f ms, ratio %.3f)\n", dWorst, c_dGoalMs, dWorst / c_dGoalMs);
    window.close();
    return 0;
}
