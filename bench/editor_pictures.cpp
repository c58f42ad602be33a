// The editor's pictures over 24 MP camera-like JPEGs in the catalogue, the editor at 1920 x 1080: command 6
// (the browser's request) to the first picture painted ("open"), a next picture from the moment the editor shows it
// (_resetCurrentImage, the light correction's start included) to painted ("next"), and "Ctrl+z" after
// an applied step to the restored picture painted ("undo"); medians and worst of each. The anchor in the
// same run is TurboJPEG's scaled decode of the file to the view's size (for undo, a copy of the file plus
// that decode). Goals: open and next at most 1.3 times the anchor, undo at most 1.5 times.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "Browser/List/CImageViewer.h"
#include "CCmdManager.h"
#include "CFrameManager.h"
#include "Cache/CCache.h"
#include "Editor/Frame/CFrame.h"
#include "Undo/CUndoRedo.h"
#include "Viewer/Frame/CViewScene.h"
#include "support/EditorRuns.h"
#include "support/Figures.h"
#include "support/GuiFixtures.h"
#include "support/ProcessorRuns.h"
#include "support/TurboJpegAnchor.h"

namespace
{
constexpr int c_nPictures = 8;
constexpr int c_nRuns = 8;
const QSize c_szPicture(tz::bench::c_nBenchWidth, tz::bench::c_nBenchHeight);

// Notes the moment the editor shows a picture.
class CTimedEditor : public EDITOR::CFrame
{
public:
    QElapsedTimer m_oShown;
    bool m_bShown = false;

protected:
    bool _resetCurrentImage(ImageItemContainer& img, ImageItemContainer& imgPrev) override
    {
        m_oShown.start();
        m_bShown = true;
        return EDITOR::CFrame::_resetCurrentImage(img, imgPrev);
    }
};

// The pictures in the catalogue and their files.
struct SFixture
{
    QList<ImageItemContainer> lstImages;
    QStringList lstPaths;
};

SFixture& fixture()
{
    static SFixture s;
    if (s.lstPaths.isEmpty())
    {
        s.lstImages = tz::bench::benchPictures(c_nPictures);
        for (ImageItemContainer image : s.lstImages)
            s.lstPaths << image->name(true);
    }
    return s;
}

// Calls its function once the paint event it sees has been handled.
class CPaintWatch : public QObject
{
public:
    explicit CPaintWatch(std::function<void()> fnPainted) : m_fnPainted(std::move(fnPainted)) {}

protected:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint)
            QTimer::singleShot(0, this, m_fnPainted);
        return false;
    }

private:
    std::function<void()> m_fnPainted;
};

// The program's own event loop, as the application runs it, until fnDone holds: checked after each paint of
// the widget and every few milliseconds. QTest's waits sleep 10 ms between their rounds of events, and a
// paint or a decode's announcement arriving meanwhile would wait for the sleep.
bool waitInLoop(QWidget* pWidget, const std::function<bool()>& fnDone, int nMs)
{
    if (fnDone())
        return true;
    QEventLoop loop;
    bool bDone = false;
    const auto check = [&]
    {
        if (!bDone && fnDone())
        {
            bDone = true;
            loop.quit();
        }
    };
    CPaintWatch watch(check);
    pWidget->installEventFilter(&watch);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    poll.start(5);
    QTimer::singleShot(nMs, &loop, &QEventLoop::quit);
    loop.exec();
    pWidget->removeEventFilter(&watch);
    return bDone;
}

// Painted: the view's picture item draws a real decode of at least two thirds of the fitted width (and
// fnAlso holds), the view painting by itself as the program runs.
bool waitPainted(EDITOR::CFrame& editor, const ImageItemContainer& image, const std::function<bool()>& fnAlso = {})
{
    QWidget* pViewport = editor.mainView()->viewport();
    const int nWanted = c_szPicture.scaled(pViewport->size(), Qt::KeepAspectRatio).width() * 2 / 3;
    return waitInLoop(
        pViewport,
        [&]
        {
            VIEWER::CScene* pScene = editor.mainView()->viewScene();
            CImageViewer* pItem = pScene ? pScene->currentViewer() : nullptr;
            // The camera's landscape picture, not the turned one an undo replaces.
            return (!fnAlso || fnAlso()) && pItem && pItem->image() == image &&
                   pItem->drawableImage().width() >= nWanted - 1 &&
                   pItem->drawableImage().width() > pItem->drawableImage().height();
        },
        60000);
}

void emptyCache()
{
    for (const quint64 nId : CCache::getInstance().imageIds())
        CCache::getInstance().remove(qint64(nId));
}

void printLine(const char* szWhat, const std::vector<double>& ours, const std::vector<double>& anchor, double dGoal)
{
    const double dOurs = tz::bench::median(ours);
    const double dAnchor = tz::bench::median(anchor);
    std::printf("%s: ours median %.0f ms (worst %.0f), TurboJPEG anchor median %.0f ms (worst %.0f); ratio %.2f "
                "(goal at most %.1f: %s)\n",
                szWhat, dOurs, ours.empty() ? 0.0 : *std::max_element(ours.begin(), ours.end()), dAnchor,
                anchor.empty() ? 0.0 : *std::max_element(anchor.begin(), anchor.end()),
                dAnchor > 0 ? dOurs / dAnchor : 0.0, dGoal, dAnchor > 0 && dOurs / dAnchor <= dGoal ? "met" : "missed");
    std::fflush(stdout);
}

// Command 6 with the request, as the browser sends it; the editor the frame manager made, at 1920 x 1080.
CTimedEditor* openEditor(const QList<ImageItemContainer>& lstImages, int nCurrent)
{
    VIEWER::OPEN_DATA data;
    data.lstImages = lstImages;
    data.nCurrent = nCurrent;
    CCmdManager::getInstance().runCommand(QLM::CMD_SWITCH_TO_FRAME_EDITOR, true, &data, false);
    auto* pEditor =
        dynamic_cast<CTimedEditor*>(CCmdManager::getInstance().frameManager()->frame<EDITOR::CFrame>(QLM::FRAME_EDITOR));
    if (!pEditor)
        return nullptr;
    pEditor->showNormal();
    pEditor->resize(1920, 1080);
    (void)QTest::qWaitForWindowExposed(pEditor);
    return pEditor;
}

// Closes the editor, which deletes itself.
void closeEditor(CTimedEditor* pEditor)
{
    QPointer<CTimedEditor> editor(pEditor);
    CCmdManager::setMessageBoxRunner([](QMessageBox&) { return int(QMessageBox::No); });
    pEditor->close();
    (void)QTest::qWaitFor([&] { return editor.isNull(); }, 10000);
    delete editor.data();
}

void BM_EditorPictures(benchmark::State& state)
{
    SFixture& f = fixture();
    tz::bench::CTurboJpegAnchor anchor;
    std::vector<double> vecOpen, vecNext, vecUndo, vecAnchor, vecAnchorUndo;
    for (auto _ : state)
    {
        // Opening: a new editor each time, nothing decoded before.
        for (int i = 0; i < c_nRuns; ++i)
        {
            emptyCache();
            QElapsedTimer timer;
            timer.start();
            CTimedEditor* pEditor = openEditor(f.lstImages, i % c_nPictures);
            if (!pEditor)
            {
                state.SkipWithError("command 6 opened no editor");
                return;
            }
            if (!waitPainted(*pEditor, pEditor->currentImage()))
            {
                state.SkipWithError("the first picture was not painted");
                closeEditor(pEditor);
                return;
            }
            vecOpen.push_back(double(timer.nsecsElapsed()) / 1e6);
            vecAnchor.push_back(anchor.decodeMs(f.lstPaths[i % c_nPictures], pEditor->mainView()->viewport()->size()));
            closeEditor(pEditor);
        }

        CTimedEditor* pShown = openEditor(f.lstImages, 0);
        if (!pShown)
        {
            state.SkipWithError("command 6 opened no editor");
            return;
        }
        CTimedEditor& editor = *pShown;
        (void)waitPainted(editor, editor.currentImage());
        // Next: from the moment the editor shows the picture, the cache emptied before.
        for (int i = 0; i < c_nRuns; ++i)
        {
            emptyCache();
            editor.m_bShown = false;
            editor.slot_showNext();
            // The picture shown is the new one once the switching delay has passed.
            if (!waitInLoop(editor.mainView()->viewport(), [&] { return editor.m_bShown; }, 10000) ||
                !waitPainted(editor, editor.currentImage()))
            {
                state.SkipWithError("the next picture was not painted");
                closeEditor(pShown);
                return;
            }
            vecNext.push_back(double(editor.m_oShown.nsecsElapsed()) / 1e6);
        }
        // Undo: one applied step (a turn), then "Ctrl+z" to the restored picture painted.
        for (int i = 0; i < 3; ++i)
        {
            ImageItemContainer current = editor.currentImage();
            const QString strPath = current->name(true);
            editor.activateWindow();
            (void)QTest::qWaitForWindowActive(&editor);
            editor.findChild<QAbstractButton*>(QStringLiteral("pushButton_rotate_cw"))->click();
            if (!QTest::qWaitFor([&] { return CUndoRedo::getInstance().canUndo(current) && !editor.isApplying(); }, 60000))
            {
                std::fprintf(stderr, "turn: can undo %d, applying %d\n", int(CUndoRedo::getInstance().canUndo(current)),
                             int(editor.isApplying()));
                state.SkipWithError("the turn was not applied");
                closeEditor(pShown);
                return;
            }
            QTest::qWait(200);
            // The apply's window is gone; the editor takes the keys again.
            editor.activateWindow();
            (void)QTest::qWaitForWindowActive(&editor);
            emptyCache();
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
            if (!waitPainted(editor, current, [&] { return !CUndoRedo::getInstance().canUndo(current); }))
            {
                VIEWER::CScene* pScene = editor.mainView()->viewScene();
                CImageViewer* pItem = pScene ? pScene->currentViewer() : nullptr;
                std::fprintf(stderr, "undo: can undo %d, item %d, same picture %d, drawn %dx%d\n",
                             int(CUndoRedo::getInstance().canUndo(current)), int(pItem != nullptr),
                             int(pItem && pItem->image() == current), pItem ? pItem->drawableImage().width() : 0,
                             pItem ? pItem->drawableImage().height() : 0);
                state.SkipWithError("the undo was not painted");
                closeEditor(pShown);
                return;
            }
            vecUndo.push_back(double(timer.nsecsElapsed()) / 1e6);
            // The anchor: the file copied back, then decoded.
            QElapsedTimer anchorTimer;
            anchorTimer.start();
            const QString strCopy = strPath + QStringLiteral(".undo_copy.jpg");
            QFile::remove(strCopy);
            QFile::copy(strPath, strCopy);
            const double dDecode = anchor.decodeMs(strCopy, editor.mainView()->viewport()->size());
            benchmark::DoNotOptimize(dDecode);
            vecAnchorUndo.push_back(double(anchorTimer.nsecsElapsed()) / 1e6);
            CUndoRedo::getInstance().clear(current);
            QFile::remove(strPath + QStringLiteral(".original"));
            editor.slot_showNext();
            (void)QTest::qWaitFor([&] { return editor.currentImage() != current; }, 10000);
            (void)waitPainted(editor, editor.currentImage());
        }
        closeEditor(pShown);
    }
    printLine("editor opening (command 6 to painted)", vecOpen, vecAnchor, 1.3);
    printLine("editor next (shown to painted)", vecNext, vecAnchor, 1.3);
    printLine("editor undo (Ctrl+z to painted)", vecUndo, vecAnchorUndo, 1.5);
    state.counters["open_ms"] = tz::bench::median(vecOpen);
    state.counters["next_ms"] = tz::bench::median(vecNext);
    state.counters["undo_ms"] = tz::bench::median(vecUndo);
    state.counters["anchor_ms"] = tz::bench::median(vecAnchor);
}
BENCHMARK(BM_EditorPictures)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv,
                                             []
                                             {
                                                 tz::bench::prepareEditorServices();
                                                 CCmdManager::getInstance().frameManager()->setCreator(
                                                     QLM::FRAME_EDITOR, [] { return new CTimedEditor; });
                                             });
}
